#pragma once

#include <optional>
#include <string>

// The command line of the VISCA camera simulator.
struct SimOptions
{
    enum class Model
    {
        EviD30,
        EviG20
    };

    Model model = Model::EviD30;
    int address = 1;           // the camera address that commands are answered at (1-7)
    int chain = 1;             // cameras on the line, as the address-set reply counts them
    int completionMs = 0;      // delay between ACK and completion of a command
    int splitBytesMs = -1;     // >= 0: send replies one byte at a time with this gap
    int slowMs = 0;            // delay before every reply
    bool drop = false;         // read and log, never answer
    bool garbage = false;      // send junk bytes before each reply
    bool trailingByte = false; // a stray 00 behind the last reply to a packet
    bool errorReply = false;   // answer every addressed packet with a syntax error
    bool stdinExit = false;    // end when standard input closes
    std::string linkPath;      // symlink to the pseudo-terminal's slave side

    static const char* usage();
    // Parses argv; on failure returns nothing and sets *error (empty for --help).
    static std::optional<SimOptions> parse(int argc, char** argv, std::string* error);
};

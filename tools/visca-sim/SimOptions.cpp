/*
 * Turns the simulator's command line into a SimOptions value and holds its help text. parse walks
 * argv once, left to right. Each option either sets a flag or takes the next argument, which is
 * range-checked before it is stored. A missing, malformed or out-of-range value stops the parse
 * with a message in *error. Options that are not given keep the defaults from SimOptions.
 */
#include "tools/visca-sim/SimOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

// The option list here must stay in step with the branches of parse, since the same text is shown
// for help and after errors.
const char* SimOptions::usage()
{
    return R"(Usage: visca-sim [options]

Simulates a VISCA pan-tilt-zoom camera on a pseudo-terminal. The first line on
standard output is the path of the terminal to open as the camera's serial
port (for example in $XDG_CONFIG_HOME/varro6/ports.conf: COM1=<path>).
Every packet is logged in hex to standard error ("rx 81 01 06 04 FF",
"tx 90 41 FF"). Ends cleanly on SIGTERM or SIGINT.

Options:
  --model D30|G20        camera model: Sony EVI-D30 (default) or EVI-G20
  --address N            answer commands sent to camera address N, 1-7 (default 1)
  --chain N              N cameras on the line: address set 88 30 01 FF is
                         answered 88 30 0(N+1) FF (default 1)
  --completion-ms MS     delay between ACK and completion of a command (default 0)
  --slow MS              delay every reply by MS milliseconds
  --split-bytes MS       send replies one byte at a time, MS milliseconds apart
  --garbage              send junk bytes (00 3C 7E) before every reply
  --trailing-byte        send a stray 00 behind the last reply to each packet
  --drop                 never answer (the packets are still logged)
  --error-reply          answer every packet sent to the camera with a syntax
                         error (z0 60 02 FF); broadcasts are answered normally
  --link PATH            also create a symbolic link PATH to the terminal
                         (replaces an existing link; removed at exit)
  --stdin-exit           end when standard input closes
  --help                 show this text
)";
}

namespace {

// Accepts only the whole of text as a base-10 integer within [low, high]. For 1 to 7, the inputs
// "7x", "", "+3" and "8" all fail, as does an overflowing number. *out is written only on success.
bool parseInt(std::string_view text, int low, int high, int* out)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// The comparison ignores case, so "g20" and "evi-g20" both pick Model::EviG20. The string is taken
// by value because it is upper-cased in place.
std::optional<SimOptions::Model> parseModel(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (text == "D30" || text == "EVI-D30" || text == "SONY EVI-D30")
        return SimOptions::Model::EviD30;
    if (text == "G20" || text == "EVI-G20" || text == "SONY EVI-G20")
        return SimOptions::Model::EviG20;
    return std::nullopt;
}

// Shared upper bound for the three delay options, in milliseconds, which is ten minutes.
constexpr int MaxDelayMs = 600000;

} // namespace

// An option given twice keeps its last value, because each branch simply overwrites its field.
std::optional<SimOptions> SimOptions::parse(int argc, char** argv, std::string* error)
{
    SimOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argv entry as this option's value and moves i past it, so the loop does
        // not read it again as an option. At the end of argv it records "<option> needs a value".
        auto value = [&](std::string_view* out) {
            if (i + 1 >= argc) {
                *error = std::string(arg) + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        // For example, "--address 9" fails with "--address: expected a number from 1 to 7, got
        // "9"". The target field is left unchanged on failure.
        auto number = [&](int low, int high, int* out) {
            std::string_view text;
            if (!value(&text))
                return false;
            if (!parseInt(text, low, high, out)) {
                *error = std::string(arg) + ": expected a number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", got \"" + std::string(text) + "\"";
                return false;
            }
            return true;
        };
        std::string_view text;
        // Help ends the parse at once wherever it appears, and any options already read are
        // discarded.
        if (arg == "--help" || arg == "-h") {
            error->clear();
            return std::nullopt;
        } else if (arg == "--model") {
            if (!value(&text))
                return std::nullopt;
            // A bad model is reported here rather than in value, because value only fails when the
            // argument is absent.
            const auto model = parseModel(std::string(text));
            if (!model) {
                *error = "--model: expected D30 or G20, got \"" + std::string(text) + "\"";
                return std::nullopt;
            }
            options.model = *model;
        } else if (arg == "--address") {
            if (!number(1, 7, &options.address))
                return std::nullopt;
        } else if (arg == "--chain") {
            if (!number(1, 7, &options.chain))
                return std::nullopt;
        } else if (arg == "--completion-ms") {
            if (!number(0, MaxDelayMs, &options.completionMs))
                return std::nullopt;
        } else if (arg == "--slow") {
            if (!number(0, MaxDelayMs, &options.slowMs))
                return std::nullopt;
        } else if (arg == "--split-bytes") {
            // Giving this option at all switches to byte-by-byte sending, since the field defaults
            // to -1. A value of 0 sends single bytes with no gap.
            if (!number(0, MaxDelayMs, &options.splitBytesMs))
                return std::nullopt;
        } else if (arg == "--link") {
            if (!value(&text))
                return std::nullopt;
            // The path is stored as given and is not checked here.
            options.linkPath = std::string(text);
        } else if (arg == "--garbage") {
            options.garbage = true;
        } else if (arg == "--trailing-byte") {
            options.trailingByte = true;
        } else if (arg == "--drop") {
            options.drop = true;
        } else if (arg == "--error-reply") {
            options.errorReply = true;
        } else if (arg == "--stdin-exit") {
            options.stdinExit = true;
        } else {
            *error = "unknown option \"" + std::string(arg) + "\"";
            return std::nullopt;
        }
    }
    // Reached only when every argument was consumed.
    return options;
}

#pragma once

#include <cstdint>
#include <span>
#include <string>

struct termios;

// One open serial device: a file descriptor opened exclusively and without
// becoming the controlling terminal, in raw mode with zero-wait reads.
// Failures are reported as values with the errno of the failed call.
class SerialDevice
{
public:
    struct LineSettings
    {
        int baudRate = 9600;
        int dataBits = 8;
        int stopBits = 0;    // 0 one, 1 one and a half, 2 two
        int parity = 0;      // 0 none, 1 odd, 2 even
        int handShaking = 1; // 0 none, 1 RTS/CTS, 2 RTS by hand with CTS flow
        bool rtsOn = true;   // the RTS line when handShaking is 2
    };

    enum class ConfigureResult
    {
        Ok,
        Unsupported, // the device cannot take these settings (or is no terminal)
        Failed,      // a system call failed; see lastError()
    };

    SerialDevice() = default;
    ~SerialDevice() { close(); }
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens for reading and writing, takes the exclusive lock; false when the
    // device is missing or another user holds it.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int lastError() const { return m_lastError; }

    ConfigureResult configure(const LineSettings& settings);

    bool discardInput();
    bool discardOutput();
    // Sets RTS at once; devices without modem lines (pseudo-terminals) ignore it.
    void setRts(bool on);

    // Reads what is there without waiting: the count read (0 when nothing
    // waits), or -1 with lastError() set.
    int readAvailable(std::span<std::uint8_t> into);
    // Writes all bytes, waiting at most timeoutMs in total; returns how many
    // went out. Fewer than asked means time-out or error (see lastError()).
    int writeAll(std::span<const std::uint8_t> bytes, int timeoutMs);

private:
    bool fail();
    bool hungUp();
    bool settingsTaken(const termios& wanted);
    void setModemLine(int line, bool on);

    int m_fd = -1;
    int m_lastError = 0;
};

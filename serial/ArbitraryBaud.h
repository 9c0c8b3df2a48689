#pragma once

// Speeds that termios has no constant for (7200, 14400, 57344) go through the
// kernel's arbitrary-speed interface (termios2 with BOTHER). Kept apart from
// <termios.h> users because the kernel's and the C library's termios headers
// cannot be included together.
namespace ArbitraryBaud {

enum class Result
{
    Ok,
    Unsupported,
    Failed
};

// Sets input and output speed of the open terminal fd to baudRate, then reads
// it back; a driver that lands more than 2% away is Unsupported.
Result apply(int fd, int baudRate, int* error);

// The output speed in bits per second as the kernel holds it, or -1.
int current(int fd);

} // namespace ArbitraryBaud

/*
 * Sets a custom terminal speed through termios2, then checks it by reading the output speed back.
 */
#include "serial/ArbitraryBaud.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <sys/ioctl.h>

namespace ArbitraryBaud {

Result apply(int fd, int baudRate, int* error)
{
    struct termios2 tio
    {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        *error = errno;
        return (errno == ENOTTY || errno == EINVAL) ? Result::Unsupported : Result::Failed;
    }
    // Clearing both speed fields and setting BOTHER for output and input makes the kernel take
    // c_ispeed and c_ospeed as plain bits per second.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baudRate);
    tio.c_ospeed = static_cast<speed_t>(baudRate);
    if (::ioctl(fd, TCSETS2, &tio) != 0) {
        *error = errno;
        return (errno == ENOTTY || errno == EINVAL) ? Result::Unsupported : Result::Failed;
    }
    const int actual = current(fd);
    // The tolerance is 2%. For 57344 requested, 57600 read back gives 256 × 50 = 12800 ≤ 57344, so
    // it passes.
    if (actual <= 0 || std::abs(actual - baudRate) * 50 > baudRate) {
        *error = EINVAL;
        return Result::Unsupported;
    }
    return Result::Ok;
}

int current(int fd)
{
    struct termios2 tio
    {};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return -1;
    return static_cast<int>(tio.c_ospeed);
}

} // namespace ArbitraryBaud

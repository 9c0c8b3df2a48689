#include "serial/SerialDevice.h"

#include "serial/ArbitraryBaud.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The speeds termios has constants for; the others use ArbitraryBaud.
speed_t standardSpeed(int baudRate)
{
    switch (baudRate) {
    case 50:
        return B50;
    case 75:
        return B75;
    case 110:
        return B110;
    case 134:
        return B134;
    case 150:
        return B150;
    case 200:
        return B200;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 1800:
        return B1800;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return B0;
    }
}

bool characterSize(int dataBits, tcflag_t* flag)
{
    switch (dataBits) {
    case 5:
        *flag = CS5;
        return true;
    case 6:
        *flag = CS6;
        return true;
    case 7:
        *flag = CS7;
        return true;
    case 8:
        *flag = CS8;
        return true;
    default:
        return false;
    }
}

} // namespace

bool SerialDevice::fail()
{
    m_lastError = errno;
    return false;
}

bool SerialDevice::open(const std::string& path)
{
    close();
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return fail();
    // The lock keeps out every other user of this library, root included;
    // TIOCEXCL keeps out other programs that open the line (not root). A
    // device that is no terminal refuses TIOCEXCL; configure() reports that.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        fail();
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    ::ioctl(m_fd, TIOCEXCL);
    m_lastError = 0;
    return true;
}

void SerialDevice::close()
{
    if (m_fd < 0)
        return;
    // Exclusive mode lives in the terminal, not in our descriptor: lift it so
    // that the next open (ours or another program's) is not refused.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

SerialDevice::ConfigureResult SerialDevice::configure(const LineSettings& settings)
{
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0) {
        fail();
        return m_lastError == ENOTTY ? ConfigureResult::Unsupported : ConfigureResult::Failed;
    }
    tcflag_t size = 0;
    if (!characterSize(settings.dataBits, &size) || settings.stopBits < 0 ||
        settings.stopBits > 2 || settings.baudRate <= 0) {
        m_lastError = EINVAL;
        return ConfigureResult::Unsupported;
    }

    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= size | CLOCAL | CREAD;
    // One and a half stop bits exist only with five data bits; UARTs send two
    // for the wider characters, so 1 and 2 both set CSTOPB.
    if (settings.stopBits != 0)
        tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
    if (settings.parity == 1 || settings.parity == 2) {
        tio.c_cflag |= PARENB;
        if (settings.parity == 1)
            tio.c_cflag |= PARODD;
        tio.c_iflag |= INPCK;
    }
    if (settings.handShaking == 1 || settings.handShaking == 2)
        tio.c_cflag |= CRTSCTS;
    // Reads return at once with whatever the driver holds.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;

    const speed_t speed = standardSpeed(settings.baudRate);
    if (speed != B0) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        fail();
        return ConfigureResult::Failed;
    }
    // tcsetattr succeeds when any part applied; the driver shows what it
    // really took (a pseudo-terminal, for one, forces eight bits, no parity).
    if (!settingsTaken(tio))
        return ConfigureResult::Unsupported;
    if (speed == B0) {
        switch (ArbitraryBaud::apply(m_fd, settings.baudRate, &m_lastError)) {
        case ArbitraryBaud::Result::Ok:
            break;
        case ArbitraryBaud::Result::Unsupported:
            return ConfigureResult::Unsupported;
        case ArbitraryBaud::Result::Failed:
            return ConfigureResult::Failed;
        }
    }

    setModemLine(TIOCM_DTR, true);
    if (settings.handShaking == 2)
        setModemLine(TIOCM_RTS, settings.rtsOn);
    else if (settings.handShaking != 1)
        setModemLine(TIOCM_RTS, true);
    m_lastError = 0;
    return ConfigureResult::Ok;
}

bool SerialDevice::settingsTaken(const termios& wanted)
{
    termios actual{};
    if (::tcgetattr(m_fd, &actual) != 0)
        return fail();
    constexpr tcflag_t lineFlags = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
    if ((actual.c_cflag & lineFlags) != (wanted.c_cflag & lineFlags)) {
        m_lastError = EINVAL;
        return false;
    }
    return true;
}

void SerialDevice::setModemLine(int line, bool on)
{
    // Best effort: pseudo-terminals and some USB adapters have no modem lines.
    ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

void SerialDevice::setRts(bool on)
{
    if (isOpen())
        setModemLine(TIOCM_RTS, on);
}

bool SerialDevice::discardInput()
{
    return ::tcflush(m_fd, TCIFLUSH) == 0 || fail();
}

bool SerialDevice::discardOutput()
{
    return ::tcflush(m_fd, TCOFLUSH) == 0 || fail();
}

int SerialDevice::readAvailable(std::span<std::uint8_t> into)
{
    if (into.empty())
        return 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, into.data(), into.size());
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0)
            return hungUp() ? -1 : 0;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        fail();
        return -1;
    }
}

bool SerialDevice::hungUp()
{
    // With zero-wait reads an empty read means "nothing there" and also
    // "the device is gone" (unplugged adapter, closed far end of a
    // pseudo-terminal); only the hang-up flag tells them apart.
    pollfd pfd{m_fd, POLLIN, 0};
    if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        m_lastError = EIO;
        return true;
    }
    return false;
}

int SerialDevice::writeAll(std::span<const std::uint8_t> bytes, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t written = 0;
    m_lastError = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            fail();
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            m_lastError = ETIMEDOUT;
            break;
        }
        pollfd pfd{m_fd, POLLOUT, 0};
        if (::poll(&pfd, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
            fail();
            break;
        }
    }
    return static_cast<int>(written);
}

// visca-sim: a VISCA camera on a pseudo-terminal, for trying the camera
// windows without a camera and for the serial and link tests.
#include "PacketAssembler.h"
#include "SimOptions.h"
#include "ViscaCamera.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
}

long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string hex(const ViscaCamera::Bytes& bytes)
{
    std::string text;
    char digits[4];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        if (!text.empty())
            text += ' ';
        text += digits;
    }
    return text;
}

void log(const char* direction, const ViscaCamera::Bytes& bytes)
{
    std::fprintf(stderr, "%s %s\n", direction, hex(bytes).c_str());
    std::fflush(stderr);
}

// One chunk of bytes due on the line at a time; logged as one packet.
struct Outgoing
{
    long long dueMs;
    ViscaCamera::Bytes bytes;
    bool logIt;
    ViscaCamera::Bytes logBytes;
};

class Simulator
{
public:
    explicit Simulator(const SimOptions& options) : m_options(options), m_camera(options) {}

    int run(int master)
    {
        m_master = master;
        for (;;) {
            pollfd fds[3] = {{m_master, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}, {-1, 0, 0}};
            if (!m_queue.empty() && m_queue.front().dueMs <= nowMs())
                fds[0].events |= POLLOUT;
            if (m_options.stdinExit)
                fds[2] = {STDIN_FILENO, POLLIN, 0};
            if (::poll(fds, 3, timeoutMs()) < 0 && errno != EINTR) {
                std::perror("visca-sim: poll");
                return 1;
            }
            if (fds[1].revents != 0)
                return 0;
            if (fds[2].revents != 0 && stdinClosed())
                return 0;
            if ((fds[0].revents & POLLIN) != 0)
                receive();
            sendDue();
        }
    }

private:
    int timeoutMs() const
    {
        if (m_queue.empty())
            return -1;
        return static_cast<int>(std::max(0LL, m_queue.front().dueMs - nowMs()));
    }

    static bool stdinClosed()
    {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
    }

    void receive()
    {
        std::uint8_t buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return;
        const long long now = nowMs();
        for (const auto& packet : m_assembler.feed({buffer, static_cast<std::size_t>(n)})) {
            log("rx", packet);
            for (const auto& reply : m_camera.handlePacket(packet, now))
                schedule(now + reply.delayMs, reply.bytes);
        }
    }

    // Replies go out in the order they were made: a later one never overtakes.
    void schedule(long long dueMs, const ViscaCamera::Bytes& reply)
    {
        long long at = std::max(dueMs, m_lastDueMs);
        if (m_options.garbage)
            m_queue.push_back({at, {0x00, 0x3C, 0x7E}, true, {0x00, 0x3C, 0x7E}});
        if (m_options.splitBytesMs < 0) {
            m_queue.push_back({at, reply, true, reply});
        } else {
            for (std::size_t i = 0; i < reply.size(); ++i) {
                if (i > 0)
                    at += m_options.splitBytesMs;
                m_queue.push_back({at, {reply[i]}, i == 0, reply});
            }
        }
        m_lastDueMs = at;
    }

    void sendDue()
    {
        while (!m_queue.empty() && m_queue.front().dueMs <= nowMs()) {
            Outgoing& next = m_queue.front();
            const ssize_t n = ::write(m_master, next.bytes.data(), next.bytes.size());
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    return; // the terminal's input queue is full; poll says when
                std::fprintf(stderr, "visca-sim: write: %s\n", std::strerror(errno));
                m_queue.pop_front();
                continue;
            }
            if (next.logIt) {
                log("tx", next.logBytes);
                next.logIt = false;
            }
            next.bytes.erase(next.bytes.begin(), next.bytes.begin() + n);
            if (next.bytes.empty())
                m_queue.pop_front();
        }
    }

    SimOptions m_options;
    ViscaCamera m_camera;
    PacketAssembler m_assembler;
    std::deque<Outgoing> m_queue;
    long long m_lastDueMs = 0;
    int m_master = -1;
};

bool makeLink(const std::string& linkPath, const char* target)
{
    struct stat info
    {};
    if (::lstat(linkPath.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) {
            std::fprintf(stderr, "visca-sim: %s exists and is not a symbolic link\n",
                         linkPath.c_str());
            return false;
        }
        ::unlink(linkPath.c_str());
    }
    if (::symlink(target, linkPath.c_str()) != 0) {
        std::fprintf(stderr, "visca-sim: cannot create %s: %s\n", linkPath.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto options = SimOptions::parse(argc, argv, &error);
    if (!options) {
        if (error.empty()) {
            std::fputs(SimOptions::usage(), stdout);
            return 0;
        }
        std::fprintf(stderr, "visca-sim: %s\n\n%s", error.c_str(), SimOptions::usage());
        return 2;
    }

    int master = -1;
    int slave = -1;
    char slaveName[256] = {};
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        std::perror("visca-sim: openpty");
        return 1;
    }
    // The slave stays open here so that the master never sees a hang-up while
    // no station has the port open; raw mode keeps the line discipline from
    // echoing or translating the binary packets.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("visca-sim: pipe");
        return 1;
    }
    struct sigaction action
    {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    if (!options->linkPath.empty() && !makeLink(options->linkPath, slaveName))
        return 1;
    std::printf("%s\n", slaveName);
    std::fflush(stdout);

    Simulator simulator(*options);
    const int status = simulator.run(master);
    if (!options->linkPath.empty())
        ::unlink(options->linkPath.c_str());
    ::close(slave);
    ::close(master);
    return status;
}

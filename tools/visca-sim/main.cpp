// visca-sim: a VISCA camera on a pseudo-terminal, for trying the camera
// windows without a camera and for the serial and link tests.
#include "tools/visca-sim/SimOptions.h"
#include "tools/visca-sim/SimulatorLoop.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

    SimulatorLoop loop(*options);
    const int status = loop.run(master, g_signalPipe[0]);
    if (!options->linkPath.empty())
        ::unlink(options->linkPath.c_str());
    ::close(slave);
    ::close(master);
    return status;
}

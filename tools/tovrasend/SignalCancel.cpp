/*
 * Turns SIGINT and SIGTERM into a Qt-side call through a pipe: the constructor makes the pipe,
 * watches its read end with a QSocketNotifier and installs the handler; the handler writes one
 * byte; drain() empties the pipe and calls the stored cancel function. The pipe ends are kept at
 * file scope because the handler cannot reach an object. The destructor puts back default handling
 * before closing the pipe.
 */
#include "tools/tovrasend/SignalCancel.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 2> CancelSignals = {SIGINT, SIGTERM};
int g_pipe[2] = {-1, -1};

void onSignal(int)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t put = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

SignalCancel::SignalCancel(std::function<void()> cancel) : m_cancel(std::move(cancel))
{
    // When the pipe cannot be made, neither the notifier nor the handler is set up, and the
    // signals keep their default action.
    if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets calls cut by the signal start again instead of failing with EINTR.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : CancelSignals)
        ::sigaction(signal, &action, nullptr);
}

SignalCancel::~SignalCancel()
{
    // Default handling is put back before the pipe closes, so the handler never writes to a closed
    // descriptor.
    for (const int signal : CancelSignals)
        ::signal(signal, SIG_DFL);
    m_notifier.reset();
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SignalCancel::drain()
{
    char bytes[16];
    // The read end is non-blocking, so this loop stops once the pipe is empty, and several signals
    // caught together cause one cancel call.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    m_cancel();
}

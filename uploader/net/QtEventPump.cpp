/*
 * Waits for a Qt host by polling first, and only then running a nested QEventLoop that quits on
 * socket activity, on a single-shot timer or on wake(). Each running loop is listed in m_loops
 * while exec() runs, which is how wake() reaches every nested wait. The result always comes from a
 * fresh zero-time poll after the loop ends.
 */
#include "uploader/net/QtEventPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <optional>
#include <poll.h>

namespace {

int pollReady(int fd, int interest, int waitMs)
{
    pollfd entry{};
    entry.fd = fd;
    entry.events = static_cast<short>(((interest & EventPump::Readable) ? POLLIN : 0) |
                                      ((interest & EventPump::Writable) ? POLLOUT : 0));
    if (::poll(&entry, 1, waitMs) <= 0)
        return 0;
    int ready = 0;
    if (entry.revents & (POLLERR | POLLHUP | POLLNVAL))
        ready = EventPump::Readable | EventPump::Writable;
    if (entry.revents & POLLIN)
        ready |= EventPump::Readable;
    if (entry.revents & POLLOUT)
        ready |= EventPump::Writable;
    return ready & interest;
}

bool canRunEventLoop()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

QtEventPump::~QtEventPump()
{
    wake();
}

int QtEventPump::waitFor(int fd, int interest, int maxWaitMs)
{
    // A socket that is ready already costs no trip through the event loop.
    if (const int ready = pollReady(fd, interest, 0); ready != 0 || maxWaitMs <= 0)
        return ready;
    // A local event loop runs only on the application's thread. Elsewhere, or with no application,
    // a plain blocking poll is used, and wake() cannot end it.
    if (!canRunEventLoop())
        return pollReady(fd, interest, maxWaitMs);

    QEventLoop loop;
    std::optional<QSocketNotifier> readNotifier;
    std::optional<QSocketNotifier> writeNotifier;
    if (interest & Readable) {
        readNotifier.emplace(fd, QSocketNotifier::Read);
        QObject::connect(&*readNotifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    }
    if (interest & Writable) {
        writeNotifier.emplace(fd, QSocketNotifier::Write);
        QObject::connect(&*writeNotifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    }
    QTimer bound;
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(maxWaitMs);

    m_loops.append(&loop);
    loop.exec();
    m_loops.removeAll(&loop);
    // The loop may have ended for any reason, so readiness is measured again; after the timer or a
    // wake this gives 0.
    return pollReady(fd, interest, 0);
}

void QtEventPump::wake()
{
    // A QPointer entry becomes null when its loop is destroyed, so loops already gone are skipped.
    for (const QPointer<QEventLoop>& loop : std::as_const(m_loops)) {
        if (loop)
            loop->quit();
    }
}

#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a call of cancel() on the Qt thread, so that
// Ctrl-C ends an upload the way the Cancel button does. The handler only
// writes a byte to a pipe (async-signal-safe); a QSocketNotifier on the other
// end runs cancel() from whatever event loop is running, including the waits
// of the socket layer. The handler is one-shot: a second signal ends the
// program at once.
class SignalCancel
{
public:
    explicit SignalCancel(std::function<void()> cancel);
    ~SignalCancel();
    SignalCancel(const SignalCancel&) = delete;
    SignalCancel& operator=(const SignalCancel&) = delete;

private:
    void drain();

    std::function<void()> m_cancel;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP into a call on the Qt thread, so that a
// program ends the way its own close or Cancel does: the handler only writes
// the signal's number to a pipe (async-signal-safe), and a QSocketNotifier on
// the other end makes the call from whatever event loop runs, the waits of
// the socket layer and of the camera link included. The handler is
// one-shot: a second signal ends the program at once, as the default would.
// One instance at a time.
class TerminationSignals
{
public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    static const char* name(int signal);

private:
    void drain();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

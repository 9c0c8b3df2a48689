#pragma once

// How the socket layer waits: it asks its host's pump to wait until a file
// descriptor is ready, a bound passes, or wake() is called, while the host's
// own events keep flowing. A window host supplies QtEventPump, a command-line
// program or a test may use PollPump.
class EventPump
{
public:
    enum Interest
    {
        Readable = 1,
        Writable = 2
    };

    virtual ~EventPump() = default;

    // Waits at most maxWaitMs (0 = just look) for fd to become ready for any
    // of the interest bits, dispatching the host's events meanwhile. Returns
    // the ready bits (an error or hang-up on fd counts as both), or 0 when the
    // bound passed or wake() ended the wait. Spurious early returns are
    // allowed: callers re-check their own condition and wait again.
    virtual int waitFor(int fd, int interest, int maxWaitMs) = 0;

    // Ends every wait in progress on this pump promptly. Safe to call from a
    // handler that runs inside a wait (a Cancel click).
    virtual void wake() = 0;
};

#pragma once

#include "uploader/net/EventPump.h"

// A pump for hosts without an event loop: poll(2) on the socket and on an
// eventfd that wake() signals. wake() may also be called from another thread
// or a signal handler.
class PollPump final : public EventPump
{
public:
    PollPump();
    ~PollPump() override;
    PollPump(const PollPump&) = delete;
    PollPump& operator=(const PollPump&) = delete;

    int waitFor(int fd, int interest, int maxWaitMs) override;
    void wake() override;

private:
    int m_wakeFd = -1;
};

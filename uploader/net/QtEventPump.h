#pragma once

#include "uploader/net/EventPump.h"

#include <QList>
#include <QPointer>

class QEventLoop;

// The pump of a Qt host: a wait runs a local QEventLoop that ends when a
// QSocketNotifier sees the socket ready, when a single-shot timer fires, or
// when wake() is called, so windows repaint and buttons work while a transfer
// waits, and a wait ends as soon as the socket is ready. Without a
// QCoreApplication it falls back to a plain poll(2).
class QtEventPump final : public EventPump
{
public:
    QtEventPump() = default;
    ~QtEventPump() override;
    QtEventPump(const QtEventPump&) = delete;
    QtEventPump& operator=(const QtEventPump&) = delete;

    int waitFor(int fd, int interest, int maxWaitMs) override;
    void wake() override;

private:
    // Waits can nest (a handler run by one wait starts another); wake() ends them all.
    QList<QPointer<QEventLoop>> m_loops;
};

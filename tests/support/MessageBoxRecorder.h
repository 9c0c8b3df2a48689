#pragma once

#include "base/StationMessageBox.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

// Records every message box of one hook (the station's unless another is
// given) while it lives and answers at once, so no test waits on a dialog.
// It answers with the box's default button unless a test sets `answer`;
// `whileShown` runs inside the box, where a real dialog would let events
// through.
class MessageBoxRecorder
{
public:
    using Box = MessageBoxHook::Box;

    explicit MessageBoxRecorder(MessageBoxHook& hook = StationMessageBox::hook()) : m_hook(hook)
    {
        m_previous = m_hook.setHandler([this](const Box& box) {
            boxes.append(box);
            if (whileShown)
                whileShown();
            return answer.value_or(box.defaultAnswer);
        });
    }
    ~MessageBoxRecorder() { m_hook.setHandler(m_previous); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    QStringList texts() const
    {
        QStringList result;
        for (const Box& box : boxes)
            result << box.text;
        return result;
    }
    int count(const QString& text) const { return int(texts().count(text)); }

    QList<Box> boxes;
    std::optional<MessageBoxHook::Answer> answer;
    std::function<void()> whileShown;

private:
    MessageBoxHook& m_hook;
    MessageBoxHook::Handler m_previous;
};

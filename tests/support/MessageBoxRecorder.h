#pragma once

#include "StationMessageBox.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

// Records every message box of the station while it lives and answers at
// once, so no test waits on a dialog. It answers with the box's default
// button unless a test sets `answer`; `whileShown` runs inside the box, where
// a real dialog would let events through.
class MessageBoxRecorder
{
public:
    struct Box
    {
        StationMessageBox::Icon icon;
        QString caption;
        QString text;
        StationMessageBox::Buttons buttons;
    };

    MessageBoxRecorder()
    {
        m_previous = StationMessageBox::setHandler(
            [this](StationMessageBox::Icon icon, const QString& caption, const QString& text,
                   StationMessageBox::Buttons buttons) {
                boxes.append({icon, caption, text, buttons});
                if (whileShown)
                    whileShown();
                return answer.value_or(StationMessageBox::defaultAnswer(buttons));
            });
    }
    ~MessageBoxRecorder() { StationMessageBox::setHandler(m_previous); }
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
    std::optional<StationMessageBox::Answer> answer;
    std::function<void()> whileShown;

private:
    StationMessageBox::Handler m_previous;
};

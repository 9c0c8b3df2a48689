/*
 * Routes each box to the handler when one is set, else to the fallback. The hook owns both as
 * std::function objects.
 */
#include "base/MessageBoxHook.h"

#include "base/EventLog.h"

MessageBoxHook::MessageBoxHook(Handler fallback) : m_fallback(std::move(fallback)) {}

MessageBoxHook::Answer MessageBoxHook::show(const Box& box)
{
    return m_handler ? m_handler(box) : m_fallback(box);
}

MessageBoxHook::Answer MessageBoxHook::show(Icon icon, const QString& caption, const QString& text,
                                            Buttons buttons)
{
    return show(Box{icon, caption, text, buttons, defaultAnswer(buttons)});
}

MessageBoxHook::Handler MessageBoxHook::setHandler(Handler handler)
{
    // With no handler set, the fallback is returned as the previous one, so a caller that restores
    // what it got keeps the same answers.
    Handler previous = m_handler ? std::move(m_handler) : m_fallback;
    m_handler = std::move(handler);
    return previous;
}

void MessageBoxHook::setFallback(Handler fallback)
{
    m_fallback = std::move(fallback);
}

MessageBoxHook::Answer MessageBoxHook::defaultAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return Answer::Yes;
    case Buttons::Ok:
    case Buttons::OkCancel:
        // Ok and OkCancel have no Yes, so they default to Ok.
        break;
    }
    return Answer::Ok;
}

MessageBoxHook::Answer MessageBoxHook::logAndAnswer(const Box& box)
{
    // Critical logs as an error, Warning as a warning, and every other icon as information.
    EventLog::write(QStringLiteral("message box [%1] %2").arg(box.caption, box.text),
                    box.icon == Icon::Critical  ? EventLog::Level::Error
                    : box.icon == Icon::Warning ? EventLog::Level::Warning
                                                : EventLog::Level::Info);
    return box.defaultAnswer;
}

#pragma once

#include <QString>
#include <functional>

// One way to show a message box, for the station and each library: icon,
// caption, text and buttons in, the answer out. Every owner keeps a hook of
// its own (StationMessageBox, TovraMessageBox, Varro6MessageBox) whose
// handler can be replaced, so that tests record boxes and answer at once.
// The fallback handler is used until one is set: without a window system
// there is nobody to click, so the usual fallback logs the box and answers
// with its default button.
class MessageBoxHook
{
public:
    enum class Icon
    {
        None,
        Information,
        Warning,
        Critical,
        Question
    };
    enum class Buttons
    {
        Ok,
        OkCancel,
        YesNo,
        YesNoCancel
    };
    enum class Answer
    {
        Ok,
        Cancel,
        Yes,
        No
    };

    struct Box
    {
        Icon icon = Icon::None;
        QString caption;
        QString text;
        Buttons buttons = Buttons::Ok;
        // The button that has the focus, and the answer when nobody can click.
        Answer defaultAnswer = Answer::Ok;
    };

    using Handler = std::function<Answer(const Box&)>;

    explicit MessageBoxHook(Handler fallback = logAndAnswer);

    Answer show(const Box& box);
    // The box with the default answer of its buttons.
    Answer show(Icon icon, const QString& caption, const QString& text,
                Buttons buttons = Buttons::Ok);

    // Replaces the handler; an empty handler restores the fallback. Returns
    // the handler that was in force.
    Handler setHandler(Handler handler);
    // Replaces the fallback, which also answers from now on unless a handler
    // is set: a library with windows turns its log-only hook into dialogs.
    void setFallback(Handler fallback);

    // Yes for the buttons that have one, else OK.
    static Answer defaultAnswer(Buttons buttons);
    // Writes the box to the event log and answers with its default button.
    static Answer logAndAnswer(const Box& box);

private:
    Handler m_fallback;
    Handler m_handler; // empty: the fallback answers
};

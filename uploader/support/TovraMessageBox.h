#pragma once

#include <QString>
#include <functional>

// Every message box of the uploader goes through here. The default shows a
// QMessageBox; without a display it logs the box and answers with the default
// button, so an unattended station never waits for a click. Tests install a
// recorder with setHandler.
class TovraMessageBox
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

    using Handler = std::function<Answer(Icon, const QString& caption, const QString& text, Buttons,
                                         Answer defaultAnswer)>;

    // defaultAnswer is the button that has the focus (and the answer when
    // nobody can click).
    static Answer show(Icon icon, const QString& caption, const QString& text,
                       Buttons buttons = Buttons::Ok, Answer defaultAnswer = Answer::Ok);

    // Replaces the handler; an empty handler restores the default one.
    // Returns the handler that was in force.
    static Handler setHandler(Handler handler);
};

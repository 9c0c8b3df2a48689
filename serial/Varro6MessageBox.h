#pragma once

#include <QString>
#include <functional>

// Every message box of the serial control goes through here. With a display
// the default shows a dialog; without one (offscreen) it writes the box to
// standard error and answers with the default button, so an unattended host
// never waits for a click. Tests install a recorder that answers at once.
class Varro6MessageBox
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
        YesNo
    };
    enum class Answer
    {
        Ok,
        Cancel,
        Yes,
        No
    };

    using Handler =
        std::function<Answer(Icon, const QString& caption, const QString& text, Buttons)>;

    static Answer show(Icon icon, const QString& text, Buttons buttons = Buttons::Ok);
    // Replaces the handler; an empty one restores the default. Returns the old one.
    static Handler setHandler(Handler handler);
    // The caption of the control's boxes: the name of its type library.
    static QString caption();
};

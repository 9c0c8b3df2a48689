#pragma once

#include <QString>
#include <functional>

// Every message box of the station goes through here, so that an unattended
// station (no display) logs the box and answers with its default button, and
// tests can record boxes and answer at once.
class StationMessageBox
{
public:
    enum class Icon
    {
        None,
        Information,
        Exclamation,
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

    using Handler =
        std::function<Answer(Icon, const QString& caption, const QString& text, Buttons)>;

    static Answer show(Icon icon, const QString& caption, const QString& text,
                       Buttons buttons = Buttons::Ok);

    // Replaces the handler; an empty handler restores the default one.
    // Returns the handler that was in force.
    static Handler setHandler(Handler handler);

    static Answer defaultAnswer(Buttons buttons);

    // The application title used as the caption of capture messages.
    static QString applicationTitle();
};

/*
 * Shows a MessageBoxHook box as a modal QMessageBox, mapping icon, buttons and default answer to
 * Qt's enums and mapping the clicked button back. Every box is logged first. Where there is no
 * widget application or no real screen, the logged default answer is returned, so the same handler
 * works with or without a display.
 */
#include "base/ui/DialogMessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon toQtIcon(MessageBoxHook::Icon icon)
{
    switch (icon) {
    case MessageBoxHook::Icon::Information:
        return QMessageBox::Information;
    case MessageBoxHook::Icon::Warning:
        return QMessageBox::Warning;
    case MessageBoxHook::Icon::Critical:
        return QMessageBox::Critical;
    case MessageBoxHook::Icon::Question:
        return QMessageBox::Question;
    case MessageBoxHook::Icon::None:
        break;
    }
    // None, and any value outside the listed ones, shows no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toQtButtons(MessageBoxHook::Buttons buttons)
{
    switch (buttons) {
    case MessageBoxHook::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageBoxHook::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageBoxHook::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageBoxHook::Buttons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton toQtButton(MessageBoxHook::Answer answer)
{
    switch (answer) {
    case MessageBoxHook::Answer::Cancel:
        return QMessageBox::Cancel;
    case MessageBoxHook::Answer::Yes:
        return QMessageBox::Yes;
    case MessageBoxHook::Answer::No:
        return QMessageBox::No;
    case MessageBoxHook::Answer::Ok:
        break;
    }
    return QMessageBox::Ok;
}

MessageBoxHook::Answer fromQtButton(int button, MessageBoxHook::Answer fallback)
{
    switch (button) {
    case QMessageBox::Ok:
        return MessageBoxHook::Answer::Ok;
    case QMessageBox::Cancel:
        return MessageBoxHook::Answer::Cancel;
    case QMessageBox::Yes:
        return MessageBoxHook::Answer::Yes;
    case QMessageBox::No:
        return MessageBoxHook::Answer::No;
    default:
        // Any value that is not one of the four mapped buttons yields the box's default answer.
        return fallback;
    }
}

} // namespace

bool DialogMessageBox::hasDisplay()
{
    // Widgets need a QApplication; a process with only a QCoreApplication, or with none, has no
    // display.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    // The offscreen and minimal platforms run without a screen, so nobody could click.
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

MessageBoxHook::Answer DialogMessageBox::show(const MessageBoxHook::Box& box)
{
    // The log keeps every box, also those a person answered.
    const MessageBoxHook::Answer unattended = MessageBoxHook::logAndAnswer(box);
    if (!hasDisplay())
        return unattended;
    QMessageBox dialog(toQtIcon(box.icon), box.caption, box.text, toQtButtons(box.buttons));
    // The default button takes the focus, and exec() blocks in its own event loop until the dialog
    // ends.
    dialog.setDefaultButton(toQtButton(box.defaultAnswer));
    return fromQtButton(dialog.exec(), box.defaultAnswer);
}

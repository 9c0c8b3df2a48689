/*
 * Installs a StationMessageBox handler that logs every message box. When a real display is
 * available it shows the box as a modal QMessageBox and maps the clicked button back to a
 * StationMessageBox answer. On the offscreen or minimal platforms no dialog is shown, and
 * StationMessageBox::defaultAnswer() supplies the answer.
 */
#include "DialogMessageBox.h"

#include "EventLog.h"
#include "StationMessageBox.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace {

// The offscreen and minimal Qt platforms have no screen to show a dialog on; any other platform
// counts as having one.
bool hasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QMessageBox::Icon toQtIcon(StationMessageBox::Icon icon)
{
    switch (icon) {
    case StationMessageBox::Icon::Information:
        return QMessageBox::Information;
    case StationMessageBox::Icon::Exclamation:
        return QMessageBox::Warning;
    case StationMessageBox::Icon::Critical:
        return QMessageBox::Critical;
    case StationMessageBox::Icon::Question:
        return QMessageBox::Question;
    case StationMessageBox::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toQtButtons(StationMessageBox::Buttons buttons)
{
    switch (buttons) {
    case StationMessageBox::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case StationMessageBox::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case StationMessageBox::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case StationMessageBox::Buttons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

// Ok, and any button not listed here, maps to Answer::Ok.
StationMessageBox::Answer fromQtButton(int button)
{
    switch (button) {
    case QMessageBox::Cancel:
        return StationMessageBox::Answer::Cancel;
    case QMessageBox::Yes:
        return StationMessageBox::Answer::Yes;
    case QMessageBox::No:
        return StationMessageBox::Answer::No;
    default:
        return StationMessageBox::Answer::Ok;
    }
}

StationMessageBox::Answer showDialog(StationMessageBox::Icon icon, const QString& caption,
                                     const QString& text, StationMessageBox::Buttons buttons)
{
    // The box is logged before anything else, so it is recorded even when no one can see it.
    EventLog::write(QStringLiteral("message box [%1] %2").arg(caption, text));
    if (!hasDisplay())
        return StationMessageBox::defaultAnswer(buttons);
    QMessageBox box(toQtIcon(icon), caption, text, toQtButtons(buttons));
    // exec() blocks in a local event loop until a button is chosen.
    return fromQtButton(box.exec());
}

} // namespace

void DialogMessageBox::install()
{
    StationMessageBox::setHandler(showDialog);
}

#include "TovraMessageBox.h"

#include "NumberText.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

bool displayAvailable()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QMessageBox::StandardButton standardButton(TovraMessageBox::Answer answer)
{
    switch (answer) {
    case TovraMessageBox::Answer::Cancel:
        return QMessageBox::Cancel;
    case TovraMessageBox::Answer::Yes:
        return QMessageBox::Yes;
    case TovraMessageBox::Answer::No:
        return QMessageBox::No;
    case TovraMessageBox::Answer::Ok:
        break;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButtons standardButtons(TovraMessageBox::Buttons buttons)
{
    switch (buttons) {
    case TovraMessageBox::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case TovraMessageBox::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case TovraMessageBox::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case TovraMessageBox::Buttons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon messageIcon(TovraMessageBox::Icon icon)
{
    switch (icon) {
    case TovraMessageBox::Icon::Information:
        return QMessageBox::Information;
    case TovraMessageBox::Icon::Warning:
        return QMessageBox::Warning;
    case TovraMessageBox::Icon::Critical:
        return QMessageBox::Critical;
    case TovraMessageBox::Icon::Question:
        return QMessageBox::Question;
    case TovraMessageBox::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

TovraMessageBox::Answer answerOf(int button, TovraMessageBox::Answer fallback)
{
    switch (button) {
    case QMessageBox::Ok:
        return TovraMessageBox::Answer::Ok;
    case QMessageBox::Cancel:
        return TovraMessageBox::Answer::Cancel;
    case QMessageBox::Yes:
        return TovraMessageBox::Answer::Yes;
    case QMessageBox::No:
        return TovraMessageBox::Answer::No;
    default:
        return fallback;
    }
}

// A box that nobody can see is logged and answered with its default button.
TovraMessageBox::Answer defaultHandler(TovraMessageBox::Icon icon, const QString& caption,
                                       const QString& text, TovraMessageBox::Buttons buttons,
                                       TovraMessageBox::Answer defaultAnswer)
{
    if (!displayAvailable()) {
        const QString line = NumberText::TimeStamp() +
                             QStringLiteral("Tovra message box [%1] %2").arg(caption, text);
        std::fprintf(stderr, "%s\n", line.simplified().toUtf8().constData());
        return defaultAnswer;
    }
    QMessageBox box(messageIcon(icon), caption, text, standardButtons(buttons));
    box.setDefaultButton(standardButton(defaultAnswer));
    return answerOf(box.exec(), defaultAnswer);
}

TovraMessageBox::Handler& currentHandler()
{
    static TovraMessageBox::Handler handler = defaultHandler;
    return handler;
}

} // namespace

TovraMessageBox::Answer TovraMessageBox::show(Icon icon, const QString& caption,
                                              const QString& text, Buttons buttons,
                                              Answer defaultAnswer)
{
    return currentHandler()(icon, caption, text, buttons, defaultAnswer);
}

TovraMessageBox::Handler TovraMessageBox::setHandler(Handler handler)
{
    Handler previous = currentHandler();
    currentHandler() = handler ? std::move(handler) : Handler(defaultHandler);
    return previous;
}

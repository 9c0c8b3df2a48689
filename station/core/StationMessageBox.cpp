#include "StationMessageBox.h"

#include "EventLog.h"

namespace {

// Without a window system there is nobody to click: log the box and answer
// with its default button. The windows install a dialog handler at start-up.
StationMessageBox::Answer defaultHandler(StationMessageBox::Icon, const QString& caption,
                                         const QString& text, StationMessageBox::Buttons buttons)
{
    EventLog::write(QStringLiteral("message box [%1] %2").arg(caption, text));
    return StationMessageBox::defaultAnswer(buttons);
}

StationMessageBox::Handler& currentHandler()
{
    static StationMessageBox::Handler handler = defaultHandler;
    return handler;
}

} // namespace

StationMessageBox::Answer StationMessageBox::show(Icon icon, const QString& caption,
                                                  const QString& text, Buttons buttons)
{
    return currentHandler()(icon, caption, text, buttons);
}

StationMessageBox::Handler StationMessageBox::setHandler(Handler handler)
{
    Handler previous = currentHandler();
    currentHandler() = handler ? std::move(handler) : Handler(defaultHandler);
    return previous;
}

StationMessageBox::Answer StationMessageBox::defaultAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return Answer::Yes;
    case Buttons::Ok:
    case Buttons::OkCancel:
        break;
    }
    return Answer::Ok;
}

QString StationMessageBox::applicationTitle()
{
    return QStringLiteral("HalvexV3");
}

#include "Varro6MessageBox.h"

#include "Varro6TypeInfo.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

bool hasDisplay()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

Varro6MessageBox::Answer defaultAnswer(Varro6MessageBox::Buttons buttons)
{
    return buttons == Varro6MessageBox::Buttons::YesNo ? Varro6MessageBox::Answer::Yes
                                                       : Varro6MessageBox::Answer::Ok;
}

Varro6MessageBox::Answer showDialog(Varro6MessageBox::Icon icon, const QString& caption,
                                    const QString& text, Varro6MessageBox::Buttons buttons)
{
    using B = Varro6MessageBox::Buttons;
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
    case Varro6MessageBox::Icon::None:
        break;
    case Varro6MessageBox::Icon::Information:
        qtIcon = QMessageBox::Information;
        break;
    case Varro6MessageBox::Icon::Warning:
        qtIcon = QMessageBox::Warning;
        break;
    case Varro6MessageBox::Icon::Critical:
        qtIcon = QMessageBox::Critical;
        break;
    case Varro6MessageBox::Icon::Question:
        qtIcon = QMessageBox::Question;
        break;
    }
    QMessageBox::StandardButtons qtButtons = QMessageBox::Ok;
    if (buttons == B::OkCancel)
        qtButtons = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == B::YesNo)
        qtButtons = QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(qtIcon, caption, text, qtButtons);
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return Varro6MessageBox::Answer::Cancel;
    case QMessageBox::Yes:
        return Varro6MessageBox::Answer::Yes;
    case QMessageBox::No:
        return Varro6MessageBox::Answer::No;
    default:
        return Varro6MessageBox::Answer::Ok;
    }
}

Varro6MessageBox::Answer defaultHandler(Varro6MessageBox::Icon icon, const QString& caption,
                                        const QString& text, Varro6MessageBox::Buttons buttons)
{
    if (hasDisplay())
        return showDialog(icon, caption, text, buttons);
    std::fprintf(stderr, "%s\n",
                 QStringLiteral("message box [%1] %2").arg(caption, text).toUtf8().constData());
    return defaultAnswer(buttons);
}

Varro6MessageBox::Handler& currentHandler()
{
    static Varro6MessageBox::Handler handler = defaultHandler;
    return handler;
}

} // namespace

Varro6MessageBox::Answer Varro6MessageBox::show(Icon icon, const QString& text, Buttons buttons)
{
    return currentHandler()(icon, caption(), text, buttons);
}

Varro6MessageBox::Handler Varro6MessageBox::setHandler(Handler handler)
{
    Handler previous = currentHandler();
    currentHandler() = handler ? std::move(handler) : Handler(defaultHandler);
    return previous;
}

QString Varro6MessageBox::caption()
{
    return QString::fromLatin1(Varro6TypeInfo::TypeLibraryName);
}

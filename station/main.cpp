#include "base/DataDirectory.h"
#include "base/EventLog.h"
#include "base/StationMessageBox.h"
#include "base/ui/DialogMessageBox.h"
#include "capture/CaptureBackend.h"
#include "station/windows/frmCapTest.h"

#include <QApplication>
#include <QDir>

namespace {

// Without a window system the station runs unseen on Qt's offscreen platform.
void chooseOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

int main(int argc, char** argv)
{
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("HalvexV3"));
    QApplication::setQuitOnLastWindowClosed(false);
    StationMessageBox::hook().setHandler(DialogMessageBox::show);

    const QString dataDir = DataDirectory::defaultPath();
    QString error;
    if (!DataDirectory::ensure(dataDir, &error))
        EventLog::write(error);
    QDir::setCurrent(dataDir);
    EventLog::write(QStringLiteral("station starting in %1 (%2 platform)")
                        .arg(dataDir, QGuiApplication::platformName()));

    frmCapTest window(dataDir);
    QObject::connect(&window, &frmCapTest::programEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return app.exec();
}

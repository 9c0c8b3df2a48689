#include "base/DataDirectory.h"
#include "base/EventLog.h"
#include "base/StationMessageBox.h"
#include "base/TerminationSignals.h"
#include "base/ui/DialogMessageBox.h"
#include "capture/CaptureBackend.h"
#include "serial/Varro6MessageBox.h"
#include "station/StationOptions.h"
#include "station/service/LeftoverTemporaries.h"
#include "station/service/ServiceNotifier.h"
#include "station/settings/FirstRunDefaults.h"
#include "station/windows/frmCapTest.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// No display to show a window on: none is there, or the platform asked for
// is one that draws nowhere.
bool runsUnseen()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return platform.startsWith("offscreen") || platform.startsWith("minimal");
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Unseen, the station needs no window system: it hands over to
// halvex-station beside this program, which loads none (and so needs less
// than half the memory), external control included. Qt's own options
// (-platform ...) are Qt's and keep the station here. Returns only when it
// stays.
void handOverWhenUnseen(int argc, char** argv)
{
    if (!runsUnseen())
        return;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StationOptions options = StationOptions::parse(arguments);
    if (options.action != StationOptions::Action::Run)
        return;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QByteArray program =
        QFile::encodeName(QFileInfo(self).absolutePath() + QStringLiteral("/halvex-station"));
    ::execv(program.constData(), argv);
    EventLog::warning(
        QStringLiteral("cannot start %1 (%2); running with windows")
            .arg(QFile::decodeName(program), QString::fromLocal8Bit(std::strerror(errno))));
}

// Without a window system the station runs unseen on Qt's offscreen platform.
void chooseOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && runsUnseen())
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A station that cannot keep its files must not pretend to run.
bool prepareDataDirectory(const QString& dataDir)
{
    QString error;
    if (DataDirectory::ensure(dataDir, &error)) {
        QDir::setCurrent(dataDir);
        LeftoverTemporaries::removeAtStart(dataDir);
        FirstRunDefaults::seedFirstStart(dataDir);
        return true;
    }
    if (DialogMessageBox::hasDisplay())
        StationMessageBox::hook().show(MessageBoxHook::Icon::Critical,
                                       StationMessageBox::applicationTitle(), error);
    else
        EventLog::error(error);
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    handOverWhenUnseen(argc, argv);
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("HalvexV3"));
    QApplication::setApplicationVersion(QStringLiteral(HALVEX_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    const StationOptions options = StationOptions::parse(QApplication::arguments().mid(1));
    if (const std::optional<int> status = options.answerWithoutRunning())
        return *status;

    StationMessageBox::hook().setHandler(DialogMessageBox::show);
    // The camera windows drive the serial control's core, which logs its
    // boxes; with windows they are dialogs, as the control's own.
    Varro6MessageBox::hook().setFallback(DialogMessageBox::show);
    const QString dataDir = options.dataDirectoryPath();
    if (!prepareDataDirectory(dataDir))
        return 1;
    EventLog::write(QStringLiteral("station starting in %1 (%2 platform)")
                        .arg(dataDir, QGuiApplication::platformName()));

    frmCapTest::setWindowsShown(DialogMessageBox::hasDisplay());
    ServiceNotifier serviceManager;
    frmCapTest window(dataDir);
    serviceManager.follow(window.live());
    QObject::connect(&window, &frmCapTest::programEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    const TerminationSignals closeOnSignal([&window, &serviceManager](int signal) {
        EventLog::write(QStringLiteral("%1: closing the station")
                            .arg(QLatin1String(TerminationSignals::name(signal))));
        serviceManager.stopping();
        window.close();
    });
    if (options.live)
        window.Command2_Click();
    serviceManager.ready(window.live());
    return app.exec();
}

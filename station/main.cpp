#include "base/DataDirectory.h"
#include "base/EventLog.h"
#include "base/StationMessageBox.h"
#include "base/TerminationSignals.h"
#include "base/ui/DialogMessageBox.h"
#include "capture/CaptureBackend.h"
#include "station/StationOptions.h"
#include "station/windows/frmCapTest.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {

// Without a window system the station runs unseen on Qt's offscreen platform.
void chooseOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// A station that cannot keep its files must not pretend to run.
bool prepareDataDirectory(const QString& dataDir)
{
    QString error;
    if (DataDirectory::ensure(dataDir, &error)) {
        QDir::setCurrent(dataDir);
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
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("HalvexV3"));
    QApplication::setApplicationVersion(QStringLiteral("3.12"));
    QApplication::setQuitOnLastWindowClosed(false);

    const StationOptions options = StationOptions::parse(QApplication::arguments().mid(1));
    switch (options.action) {
    case StationOptions::Action::Help:
        print(stdout, StationOptions::usage());
        return 0;
    case StationOptions::Action::Version:
        print(stdout, StationOptions::version() + QLatin1Char('\n'));
        return 0;
    case StationOptions::Action::UsageError:
        print(stderr, QStringLiteral("HalvexV3: %1\nTry 'HalvexV3 --help'.\n").arg(options.error));
        return 2;
    case StationOptions::Action::Run:
        break;
    }

    StationMessageBox::hook().setHandler(DialogMessageBox::show);
    const QString dataDir = options.dataDirectory.isEmpty()
                                ? DataDirectory::defaultPath()
                                : QDir(options.dataDirectory).absolutePath();
    if (!prepareDataDirectory(dataDir))
        return 1;
    EventLog::write(QStringLiteral("station starting in %1 (%2 platform)")
                        .arg(dataDir, QGuiApplication::platformName()));

    frmCapTest window(dataDir);
    QObject::connect(&window, &frmCapTest::programEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    const TerminationSignals closeOnSignal([&window](int signal) {
        EventLog::write(QStringLiteral("%1: closing the station")
                            .arg(QLatin1String(TerminationSignals::name(signal))));
        window.close();
    });
    if (options.live)
        window.Command2_Click();
    return app.exec();
}

// halvex-station: the station without windows. HalvexV3 hands over to it
// when no display is there, so that a station run as a service carries no
// window system; it can be started on its own with the same command line.
#include "base/DataDirectory.h"
#include "base/EventLog.h"
#include "base/TerminationSignals.h"
#include "station/StationOptions.h"
#include "station/headless/HeadlessStation.h"
#include "station/service/LeftoverTemporaries.h"
#include "station/service/ServiceNotifier.h"
#include "station/settings/FirstRunDefaults.h"

#include <QCoreApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("HalvexV3"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HALVEX_VERSION));

    const StationOptions options = StationOptions::parse(QCoreApplication::arguments().mid(1));
    if (const std::optional<int> status = options.answerWithoutRunning())
        return *status;

    const QString dataDir = options.dataDirectoryPath();
    QString error;
    if (!DataDirectory::ensure(dataDir, &error)) {
        EventLog::error(error);
        return 1;
    }
    QDir::setCurrent(dataDir);
    LeftoverTemporaries::removeAtStart(dataDir);
    FirstRunDefaults::seedFirstStart(dataDir);
    EventLog::write(QStringLiteral("station starting in %1 (no windows)").arg(dataDir));

    ServiceNotifier serviceManager;
    HeadlessStation station(dataDir);
    serviceManager.follow(station.live());
    QObject::connect(&station, &HeadlessStation::ended, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    const TerminationSignals closeOnSignal([&station, &serviceManager](int signal) {
        EventLog::write(QStringLiteral("%1: closing the station")
                            .arg(QLatin1String(TerminationSignals::name(signal))));
        serviceManager.stopping();
        station.close();
    });
    // After the signals are taken, so that a close during the command file's
    // reset still ends with "Live Stop".
    station.startExternalControl();
    if (options.live)
        station.startLive();
    serviceManager.ready(station.live());
    return app.exec();
}

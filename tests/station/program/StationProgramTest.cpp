// HalvexV3 as its owner starts it from a shell or a service manager: the
// command line, and the close on a termination signal in the middle of an
// upload run or of a remote camera command.
#include "station/settings/SettingsRecordFile.h"
#include "station/settings/SettingsStore.h"
#include "tests/support/CommandFileWriter.h"
#include "tests/support/SampleSettings.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/ToolRun.h"
#include "tests/support/ftp/FtpServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Qt may warn about the environment before the station says anything.
QString firstOwnLine(const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("QStandardPaths:")))
            return line;
    }
    return QString();
}

const QString Station = QStringLiteral(HALVEX_STATION_PATH);

// The station as a service runs it: on the offscreen platform.
bool startUnseen(QProcess& station, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    station.setProcessEnvironment(environment);
    station.start(Station, arguments);
    return station.waitForStarted(10000);
}

// The program a running station is, and whether it mapped the widgets library.
struct RunningProgram
{
    QString name;
    bool widgets = false;
};

RunningProgram runningProgram(const QProcess& station)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(station.processId());
    RunningProgram program;
    program.name = QFileInfo(QFile::symLinkTarget(proc + QStringLiteral("exe"))).fileName();
    QFile maps(proc + QStringLiteral("maps"));
    program.widgets = maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Widgets");
    return program;
}

TEST(StationProgram, CommandLine)
{
    QTemporaryDir data;
    struct Case
    {
        QStringList arguments;
        int exitCode;
        const char* firstLine; // of standard output, or of standard error when it fails
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: HalvexV3 [--data-dir DIR] [--live]"},
        {{"--version"}, 0, "HalvexV3 " HALVEX_VERSION},
        {{"--live", "--version"}, 0, "HalvexV3 " HALVEX_VERSION},
        {{"--bogus"}, 2, "HalvexV3: unknown option '--bogus'"},
        {{"--data-dir"}, 2, "HalvexV3: --data-dir needs a directory"},
        {{"--data-dir="}, 2, "HalvexV3: --data-dir needs a directory"},
        {{"live"}, 2, "HalvexV3: unknown option 'live'"},
        // A data directory that cannot be made ends the station at once.
        {{"--data-dir", "/etc/hostname/halvex3"}, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ToolRun run = runTool(Station, c.arguments, 20000);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        const QString& text = c.exitCode == 0 ? run.out : run.err;
        if (c.firstLine) {
            EXPECT_EQ(firstOwnLine(text), QString::fromUtf8(c.firstLine)) << text.toStdString();
        }
    }
    const ToolRun unwritable = runTool(Station, {"--data-dir", "/etc/hostname/halvex3"}, 20000);
    EXPECT_TRUE(unwritable.err.contains(
        QStringLiteral("error: cannot create the data directory /etc/hostname/halvex3")))
        << unwritable.err.toStdString();
    EXPECT_FALSE(unwritable.err.contains(QStringLiteral("station ready")));
}

// SIGTERM while a shot's upload waits for a slow server: the run ends, then
// the station closes as its window's close does, with status 0, and the
// server holds whole files. Unseen and without external control, the
// station runs without windows.
TEST(StationProgram, TerminationSignalEndsAfterTheUploadRun)
{
    QTemporaryDir data;
    QTemporaryDir ftpRoot;
    ASSERT_TRUE(QDir(ftpRoot.path()).mkpath(QStringLiteral("halvex2")));
    FtpServerProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("pyftpd_launcher.py"),
                             {QStringLiteral("--root"), ftpRoot.path(), QStringLiteral("--user"),
                              QStringLiteral("cam:secret"), QStringLiteral("--greet-delay"),
                              QStringLiteral("0.8")}))
        << server.error().toStdString();
    UploadSettings upload =
        SampleSettings::station(data.path(), QStringLiteral("127.0.0.1:%1:10").arg(server.port()));
    upload.Cycle_Time2 = QStringLiteral("500");
    ASSERT_TRUE(SampleSettings::writeInternetStation(data.path(), upload));

    QProcess station;
    ASSERT_TRUE(startUnseen(station,
                            {QStringLiteral("--data-dir"), data.path(), QStringLiteral("--live")}));
    QString log;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            log += QString::fromUtf8(station.readAllStandardError());
            return log.contains(QLatin1String("shot: "));
        },
        30000))
        << log.toStdString();
    const RunningProgram program = runningProgram(station);
    EXPECT_EQ(program.name, QStringLiteral("halvex-station"));
    EXPECT_FALSE(program.widgets);

    ::kill(pid_t(station.processId()), SIGTERM);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(station.waitForFinished(30000));
    log += QString::fromUtf8(station.readAllStandardError());
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 0);
    const QStringList lines = log.trimmed().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.last().endsWith(QLatin1String("info: station ends"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("SIGTERM: closing the station"))) << log.toStdString();

    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray published = bytes(ftpRoot.filePath(QStringLiteral("halvex2/live.jpg")));
    ASSERT_FALSE(published.isEmpty()) << log.toStdString();
    EXPECT_EQ(published, bytes(data.filePath(QStringLiteral("live.jpg"))));
    EXPECT_EQ(bytes(ftpRoot.filePath(QStringLiteral("halvex2/point.txt"))),
              bytes(data.filePath(QStringLiteral("point.txt"))));
}

// SIGTERM while the camera has not yet completed a visitor's pan: the cycle
// ends within the camera's wait, then the service publishes "Live Stop",
// then the program ends.
TEST(StationProgram, TerminationSignalEndsAfterTheRemoteCommand)
{
    SimulatorProcess camera({QStringLiteral("--completion-ms"), QStringLiteral("2500")});
    QString error;
    ASSERT_TRUE(camera.start(&error)) << error.toStdString();
    QTemporaryDir data;
    SettingsStore store(data.path());
    UploadSettings upload = SampleSettings::station(data.path());
    upload.Cycle_Time1 = QStringLiteral("200");
    upload.ExcTimeOut = 60;
    ASSERT_TRUE(store.writeUpload(upload));
    ScreenSettings screen;
    screen.NetworkChoice = 1;
    screen.ExternalControl = 1;
    ASSERT_TRUE(store.writeScreen(screen));

    QProcess station;
    ASSERT_TRUE(startUnseen(station, {QStringLiteral("--data-dir"), data.path()}));
    QString log;
    const auto logSays = [&](const char* text) {
        return QTest::qWaitFor(
            [&] {
                log += QString::fromUtf8(station.readAllStandardError());
                return log.contains(QLatin1String(text));
            },
            20000);
    };
    ASSERT_TRUE(logSays("remote control on")) << log.toStdString();
    // External control needs no windows: the station without them serves it.
    const RunningProgram program = runningProgram(station);
    EXPECT_EQ(program.name, QStringLiteral("halvex-station"));
    EXPECT_FALSE(program.widgets);

    VisitorCommand command;
    command.operation = 4;
    command.pan = 6;
    ASSERT_TRUE(command.writeTo(data.filePath(QStringLiteral("command.txt"))));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return camera.transcript().join('\n').contains(QLatin1String("rx 81 01 06 02")); },
        20000))
        << camera.transcript().join('\n').toStdString();

    ::kill(pid_t(station.processId()), SIGTERM);
    QElapsedTimer clock;
    clock.start();
    const bool finished = station.waitForFinished(15000);
    log += QString::fromUtf8(station.readAllStandardError());
    ASSERT_TRUE(finished) << log.toStdString();
    EXPECT_LT(clock.elapsed(), 2500 + 3000);
    EXPECT_EQ(station.exitCode(), 0);
    EXPECT_TRUE(log.contains(QLatin1String("close requested during a remote cycle")))
        << log.toStdString();
    EXPECT_EQ(firstRecord(data.filePath(QStringLiteral("command.txt"))).value(0),
              QStringLiteral("Live Stop"));
    const auto info = SettingsRecordFile::read(data.filePath(QStringLiteral("caminfo.txt")));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->value(7).value, QStringLiteral("6"));
}

} // namespace

// The live cycle keeps its period over minutes: a station set to shoot every
// second makes sixty shots a minute, each uploaded, however long each shot
// and its upload take within the second.
#include "tests/support/SampleSettings.h"
#include "tests/support/StationProcess.h"
#include "tests/support/ftp/FtpServerProcess.h"

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

constexpr int Minutes = 5;

// Counts the log lines that contain `text` in each minute counted from the
// first such line's second, by the station's own time stamps.
QList<int> perMinute(const QString& log, const QString& text)
{
    QList<QDateTime> times;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (!line.contains(text))
            continue;
        const QDateTime at =
            QDateTime::fromString(line.left(19), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        if (at.isValid())
            times << at;
    }
    QList<int> counts(Minutes, 0);
    if (times.isEmpty())
        return counts;
    for (const QDateTime& at : times) {
        const qint64 minute = times.first().secsTo(at) / 60;
        if (minute < Minutes)
            ++counts[minute];
    }
    return counts;
}

TEST(StationPeriod, SixtyShotsAMinuteAtOneSecond)
{
    QTemporaryDir data;
    QTemporaryDir ftpRoot;
    ASSERT_TRUE(QDir(ftpRoot.path()).mkpath(QStringLiteral("halvex2")));
    FtpServerProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("pyftpd_launcher.py"),
                             {QStringLiteral("--root"), ftpRoot.path(), QStringLiteral("--user"),
                              QStringLiteral("cam:secret")}))
        << server.error().toStdString();
    UploadSettings upload =
        SampleSettings::station(data.path(), QStringLiteral("127.0.0.1:%1:10").arg(server.port()));
    upload.Cycle_Time2 = QStringLiteral("1000");
    ASSERT_TRUE(SampleSettings::writeInternetStation(data.path(), upload));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("JOURNAL_STREAM"));
    StationProcess station{QStringLiteral(HALVEX_STATION_PATH)};
    ASSERT_TRUE(station.start({QStringLiteral("--data-dir"), data.path(), QStringLiteral("--live")},
                              environment));
    ASSERT_TRUE(station.waitForLog(QStringLiteral("shot: "), 30000)) << station.log().toStdString();
    // The minutes measured, and a few seconds for the last upload; the event
    // loop keeps reading the station's log meanwhile.
    QTest::qWait(Minutes * 60 * 1000 + 3000);
    ::kill(pid_t(station.process().processId()), SIGTERM);
    EXPECT_TRUE(station.process().waitForFinished(20000));

    const QString log = station.log();
    const QList<int> shots = perMinute(log, QStringLiteral("shot: "));
    const QList<int> uploads = perMinute(log, QStringLiteral("/l*.jpg: result 0 "));
    for (int minute = 0; minute < Minutes; ++minute) {
        SCOPED_TRACE(minute);
        EXPECT_NEAR(shots[minute], 60, 1);
        EXPECT_NEAR(uploads[minute], 60, 1);
    }
    EXPECT_FALSE(log.contains(QLatin1String("frame not saved"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("result -"))) << log.toStdString();
}

} // namespace

// The station as a new owner sets it up: a fresh data directory, a period
// that cannot work, and uploads to strict servers (vsftpd) that refuse
// active mode, lack the remote folder, refuse a rename or show a
// certificate nobody trusts.
#include "station/settings/SettingsStore.h"
#include "station/settings/StationConfig.h"
#include "tests/support/SampleSettings.h"
#include "tests/support/StationProcess.h"
#include "tests/support/ftp/VsftpdServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

const QString Program = QStringLiteral(HALVEX_STATION_PATH);

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ends the station as its service manager would, within a bound.
void stop(StationProcess& station)
{
    ::kill(pid_t(station.process().processId()), SIGTERM);
    EXPECT_TRUE(station.process().waitForFinished(20000)) << station.log().toStdString();
}

// A station on the internet channel that publishes to a vsftpd's anonymous
// upload folder up/ (or a folder below it), with halvex3.conf as given.
class StrictServerUpload : public ::testing::Test
{
protected:
    void startServer(const VsftpdServer::Options& options)
    {
        ASSERT_TRUE(m_data.isValid());
        ASSERT_TRUE(m_server.start(options)) << m_server.error().toStdString();
    }

    void writeSettings(const QString& remoteDirectory, const StationConfig& config)
    {
        UploadSettings upload = SampleSettings::station(
            m_data.path(), QStringLiteral("127.0.0.1:%1:10").arg(m_server.port()));
        upload.ftp1_id = QStringLiteral("anonymous");
        upload.ftp1_pwd = QStringLiteral("station@example.jp");
        upload.Remote1_dir = remoteDirectory;
        upload.Cycle_Time2 = QStringLiteral("1000");
        ASSERT_TRUE(SampleSettings::writeInternetStation(m_data.path(), upload));
        ASSERT_TRUE(config.write(m_data.path()));
    }

    // The log line of the first transfer of the JPEG pattern.
    QString firstJpegUploadLine()
    {
        const bool seen = m_station.waitForLog(QStringLiteral("/l*.jpg: result"), 30000);
        EXPECT_TRUE(seen) << m_station.log().toStdString();
        for (const QString& line : m_station.log().split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1String("/l*.jpg: result")))
                return line;
        }
        return {};
    }

    void startStation()
    {
        ASSERT_TRUE(m_station.start(
            {QStringLiteral("--data-dir"), m_data.path(), QStringLiteral("--live")}));
    }

    QTemporaryDir m_data;
    VsftpdServer m_server;
    StationProcess m_station{Program};
};

// Behind a router nothing can connect back to the station: with the
// defaults the station opens the data connections itself, and the missing
// folder two levels down is made first.
TEST_F(StrictServerUpload, PassiveIntoAMissingFolderWithTheDefaults)
{
    VsftpdServer::Options options;
    options.tls = false;
    options.activeMode = false;
    startServer(options);
    writeSettings(QStringLiteral("/up/a/b"), StationConfig());
    startStation();

    const QString line = firstJpegUploadLine();
    EXPECT_TRUE(line.contains(QLatin1String("result 0 "))) << m_station.log().toStdString();
    ASSERT_TRUE(m_station.waitForLog(QStringLiteral("/point.txt: result 0"), 15000))
        << m_station.log().toStdString();
    stop(m_station);
    const QString folder = m_server.root() + QStringLiteral("/up/a/b/");
    EXPECT_EQ(fileBytes(folder + QStringLiteral("live.jpg")),
              fileBytes(m_data.filePath(QStringLiteral("live.jpg"))));
    EXPECT_FALSE(fileBytes(folder + QStringLiteral("point.txt")).isEmpty());
    EXPECT_TRUE(m_server.protocolLog().contains("MKD up/a")) << m_server.protocolLog().data();
}

struct ReasonCase
{
    const char* name;
    bool tls;
    bool activeMode;
    const char* extraConfig;
    void (*configure)(StationConfig&);
    const char* remoteDirectory;
    const char* expectedResult;
    const char* expectedReason; // the server's words or the TLS reason
};

void PrintTo(const ReasonCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailureReason : public StrictServerUpload, public ::testing::WithParamInterface<ReasonCase>
{};

// A failed transfer's log line says what the uploader saw, as tovrasend
// prints it, and never the password.
TEST_P(FailureReason, TheStationsLineCarriesTheServersWords)
{
    const ReasonCase& c = GetParam();
    VsftpdServer::Options options;
    options.tls = c.tls;
    options.activeMode = c.activeMode;
    options.extraConfig = QString::fromLatin1(c.extraConfig);
    startServer(options);
    StationConfig config;
    config.ftpTls = c.tls;
    c.configure(config);
    writeSettings(QString::fromLatin1(c.remoteDirectory), config);
    startStation();

    const QString line = firstJpegUploadLine();
    stop(m_station);
    EXPECT_TRUE(line.contains(QString::fromUtf8(c.expectedResult))) << line.toStdString();
    EXPECT_TRUE(line.contains(QString::fromUtf8(c.expectedReason))) << line.toStdString();
    EXPECT_FALSE(m_station.log().contains(QLatin1String("station@example.jp")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureReason,
    ::testing::Values(ReasonCase{"RefusedRename", false, true, "cmds_denied=RNFR,RNTO\n",
                                 [](StationConfig&) {}, "/up", "result -4 送信エラー",
                                 "550 Permission denied."},
                      ReasonCase{"RefusedFolder", false, true, "anon_mkdir_write_enable=NO\n",
                                 [](StationConfig&) {}, "/up/new", "result -4 送信エラー",
                                 "550 Permission denied."},
                      ReasonCase{"UntrustedCertificate", true, true, "", [](StationConfig&) {},
                                 "/up", "result -3 接続エラー", "certificate"},
                      ReasonCase{"ActiveModeRefused", false, false, "",
                                 [](StationConfig& config) { config.ftpPassive = false; }, "/up",
                                 "result -4 送信エラー", "550 Permission denied."}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

// A data directory that does not exist yet: the station makes it, writes
// the first-run settings and publishes on the LAN channel at once.
TEST(StationFirstStart, FreshDataDirectoryPublishesWithinTwoPeriods)
{
    QTemporaryDir parent;
    const QString data = parent.filePath(QStringLiteral("new/halvex3"));
    StationProcess station(Program);
    ASSERT_TRUE(station.start({QStringLiteral("--data-dir"), data, QStringLiteral("--live")}));
    ASSERT_TRUE(station.waitForLog(QStringLiteral("live on, period 1000 ms"), 30000))
        << station.log().toStdString();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(station.waitForLog(QStringLiteral("shot: "), 2000 + 500))
        << station.log().toStdString();
    EXPECT_LT(clock.elapsed(), 2000 + 500);
    stop(station);
    EXPECT_TRUE(station.log().contains(QLatin1String("first start: default settings written")));
    EXPECT_FALSE(fileBytes(data + QStringLiteral("/live.jpg")).isEmpty());
    EXPECT_FALSE(fileBytes(data + QStringLiteral("/point.txt")).isEmpty());
    EXPECT_FALSE(fileBytes(data + QStringLiteral("/set.txt")).isEmpty());
}

// A station whose settings already exist keeps them, even a period of 0 ms;
// live is then refused with one line instead of running without shots.
TEST(StationFirstStart, PeriodOfZeroIsRefusedWithOneLine)
{
    QTemporaryDir data;
    SettingsStore store(data.path());
    UploadSettings upload = SampleSettings::station(data.path());
    upload.Cycle_Time1 = QStringLiteral("0");
    ASSERT_TRUE(store.writeUpload(upload));
    ScreenSettings screen;
    screen.NetworkChoice = 1;
    ASSERT_TRUE(store.writeScreen(screen));

    StationProcess station(Program);
    ASSERT_TRUE(
        station.start({QStringLiteral("--data-dir"), data.path(), QStringLiteral("--live")}));
    ASSERT_TRUE(station.waitForLog(QStringLiteral("live refused"), 30000))
        << station.log().toStdString();
    stop(station);
    EXPECT_TRUE(station.log().contains(QLatin1String(
        "error: live refused: the period of the LAN channel is 0 ms; set Cycle_Time1")))
        << station.log().toStdString();
    EXPECT_FALSE(station.log().contains(QLatin1String("live on")));
    EXPECT_FALSE(station.log().contains(QLatin1String("first start")));
    EXPECT_EQ(station.process().exitCode(), 0);
}

} // namespace

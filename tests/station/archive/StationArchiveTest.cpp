// The archive as the live cycle drives it, on a fake clock: the LAN tree
// across a day and midnight with the day's time-lapse, and the internet
// channel against real FTP servers: one extra file a period after the live
// picture, a shot held back by an outage sent later, and the clean-up of
// old days on the server and here.
#include "station/archive/StationArchive.h"

#include "base/EventLog.h"
#include "station/archive/RemoteArchive.h"
#include "station/core/TovrasendTransport.h"
#include "tests/support/SampleSettings.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ftp/FtpServerProcess.h"
#include "tests/support/ftp/VsftpdServer.h"
#include "uploader/control/TovrasendCore.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Local time, as the fixture's clock hands it to the archive.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QStringList entries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A real StationArchive works on a temporary data directory, with a transport over TovrasendCore.
// Its clock is replaced by m_now, so shoot controls every time the archive sees.
class StationArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("NO_PROXY", "*");
        // setSink returns the sink it replaces, and TearDown restores it. Meanwhile every log line
        // is collected in m_log for the tests to filter.
        m_previousSink = EventLog::setSink([this](const QString& line) { m_log.append(line); });
        // live.jpg is the picture every simulated shot hands to the archive.
        QImage image(320, 240, QImage::Format_RGB888);
        image.fill(QColor(30, 120, 200));
        ASSERT_TRUE(image.save(jpeg(), "JPG"));
        m_config.archiveEveryMinutes = 30;
        m_config.archiveKeepDays = 3;
        m_archive = std::make_unique<StationArchive>(m_data.path(), &m_transport);
        m_archive->setConfig(m_config);
        // The lambda reads m_now at each call, so the time advanced by shoot is what the archive
        // sees.
        m_archive->setClock([this] { return m_now; });
    }
    void TearDown() override { EventLog::setSink(m_previousSink); }

    QString jpeg() const { return m_data.filePath("live.jpg"); }
    QString local(const QString& path) const { return m_data.path() + "/archive/" + path; }

    // Shots every `step` seconds from `from` up to, not including, `to`.
    void shoot(const char* from, const char* to, int step, bool internet, bool live = true)
    {
        // Each afterShot gets the time, the live flag, the period in milliseconds, the picture,
        // the place and whether the internet channel is on.
        for (m_now = at(from); m_now < at(to); m_now = m_now.addSecs(step))
            m_archive->afterShot({m_now, live, step * 1000LL, jpeg(), "屋上", internet});
    }

    bool waitForTimelapse()
    {
        QSignalSpy finished(m_archive.get(), &StationArchive::timelapseFinished);
        // The second argument of timelapseFinished tells whether the video was made. The wait
        // times out if the signal came before the spy existed.
        return finished.wait(60000) && finished.first().at(1).toBool();
    }

    QTemporaryDir m_data;
    StationConfig m_config;
    TovrasendCore m_uploader;
    TovrasendTransport m_transport{m_uploader};
    std::unique_ptr<StationArchive> m_archive;
    QDateTime m_now;
    QStringList m_log;
    EventLog::Sink m_previousSink;
};

TEST_F(StationArchiveTest, LanAcrossMidnightFilesTheGridAndMakesTheDaysTimelapse)
{
    // An hour with live off creates no archive folder at all.
    shoot("2026-12-13 22:00:00", "2026-12-13 23:00:00", 60, false, false);
    EXPECT_FALSE(QFileInfo::exists(m_data.filePath("archive")));
    shoot("2026-12-13 23:00:00", "2026-12-13 23:59:00", 60, false);
    // The spy is attached before midnight is crossed. The check also accepts a signal that was
    // emitted during shoot, before wait started, because wait only reports signals that arrive
    // while it waits.
    QSignalSpy finished(m_archive.get(), &StationArchive::timelapseFinished);
    shoot("2026-12-13 23:59:00", "2026-12-14 00:31:00", 60, false);
    ASSERT_TRUE(finished.wait(60000) || finished.size() == 1);
    EXPECT_EQ(finished.first().at(0).toDate(), QDate(2026, 12, 13));
    EXPECT_TRUE(finished.first().at(1).toBool());

    EXPECT_EQ(entries(m_data.filePath("archive")), QStringList({"2026-12-13", "2026-12-14"}));
    EXPECT_EQ(entries(local("2026-12-13")),
              QStringList({"2300.jpg", "2300_t.jpg", "2330.jpg", "2330_t.jpg", "index.json",
                           "timelapse.webm"}));
    EXPECT_EQ(entries(local("2026-12-14")),
              QStringList({"0000.jpg", "0000_t.jpg", "0030.jpg", "0030_t.jpg", "index.json"}));
    ArchiveIndex index;
    ASSERT_TRUE(ArchiveIndex::read(local("2026-12-13"), &index));
    EXPECT_EQ(index.day, QDate(2026, 12, 13));
    EXPECT_EQ(index.place, "屋上");
    ASSERT_EQ(index.shots.size(), 2);
    // The shot's size equals live.jpg's, because the picture is filed unchanged.
    EXPECT_EQ(index.shots[0],
              (ArchiveIndex::Shot{"23:00", "2300.jpg", QFileInfo(jpeg()).size(), "2300_t.jpg",
                                  QFileInfo(local("2026-12-13/2300_t.jpg")).size()}));
    EXPECT_EQ(index.shots[1].time, "23:30");
    ASSERT_TRUE(index.timelapse.has_value());
    // Two frames: the 23:00 and 23:30 shots of 12-13.
    EXPECT_EQ(index.timelapse->frames, 2);
    // The LAN channel sends nothing: no queue is kept.
    EXPECT_FALSE(QFileInfo::exists(m_data.filePath("archive-queue.txt")));
}

TEST_F(StationArchiveTest, ADayWhoseEndWasMissedGetsItsTimelapseAtTheFirstShot)
{
    // 12-12 and 12-11 are filed directly, so neither day has a time-lapse when the first shot of
    // 12-13 comes.
    for (int minute : {0, 30})
        ASSERT_TRUE(m_archive->store().add({QDate(2026, 12, 12), QTime(9, minute)},
                                           readFile(jpeg()), "屋上", 160));
    ASSERT_TRUE(
        m_archive->store().add({QDate(2026, 12, 11), QTime(9, 0)}, readFile(jpeg()), "屋上", 160));
    QSignalSpy finished(m_archive.get(), &StationArchive::timelapseFinished);
    shoot("2026-12-13 07:00:00", "2026-12-13 07:01:00", 60, false);
    ASSERT_TRUE(finished.wait(60000) || finished.size() == 1);
    EXPECT_EQ(finished.first().at(0).toDate(), QDate(2026, 12, 12));
    EXPECT_TRUE(QFileInfo::exists(local("2026-12-12/timelapse.webm")));
    // Only the newest day before today: older ones were finished in their time.
    EXPECT_FALSE(QFileInfo::exists(local("2026-12-11/timelapse.webm")));
}

TEST_F(StationArchiveTest, LanCleanUpKeepsTodayAndTheDaysBeforeItAndForeignFolders)
{
    // With keep_days 3 on 12-13, 12-08 and 12-10 expire while 12-11 stays. 12-01 has no index, so
    // it is treated as foreign and kept.
    for (const char* day : {"2026-12-08", "2026-12-10", "2026-12-11"}) {
        ArchiveClock::Slot slot{QDate::fromString(day, Qt::ISODate), QTime(12, 0)};
        ASSERT_TRUE(m_archive->store().add(slot, readFile(jpeg()), "屋上", 160));
    }
    ASSERT_TRUE(QDir().mkpath(local("2026-12-01")));
    ASSERT_TRUE(writeFile(local("2026-12-01/x.jpg"), "someone else's"));
    shoot("2026-12-13 07:00:00", "2026-12-13 07:01:00", 60, false);
    EXPECT_EQ(entries(m_data.filePath("archive")),
              QStringList({"2026-12-01", "2026-12-11", "2026-12-13"}));
    // Exactly one log line names the removal of 12-10 and the keep_days in force.
    EXPECT_EQ(m_log.filter("2026-12-10 removed (keep_days 3)").size(), 1);
}

// The FTP servers the internet channel is tried against.
enum class Peer
{
    Pyftpdlib,
    Vsftpd,
    // vsftpd requiring TLS for the login and every data connection.
    VsftpdTls,
};

class StationArchiveFtpTest : public StationArchiveTest, public ::testing::WithParamInterface<Peer>
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so startServer can use m_data and reapply the config to
        // m_archive.
        StationArchiveTest::SetUp();
        ASSERT_TRUE(startServer());
    }

    bool startServer()
    {
        // vsftpd runs in active mode, with TLS only for VsftpdTls. The config gets the TLS flag
        // and the server's certificate as CA file, and is applied again. Files are sent as
        // anonymous into /up, which lies below the server's root.
        if (GetParam() != Peer::Pyftpdlib) {
            const bool tls = GetParam() == Peer::VsftpdTls;
            if (!m_vsftpd.start({.tls = tls, .activeMode = true, .extraConfig = {}}))
                return false;
            m_settings = SampleSettings::station(
                m_data.path(), QStringLiteral("localhost:%1:5").arg(m_vsftpd.port()));
            m_config.ftpTls = tls;
            m_config.ftpCaFile = tls ? m_vsftpd.certificate() : QString();
            m_archive->setConfig(m_config);
            m_settings.ftp1_id = "anonymous";
            m_settings.Remote1_dir = "/up";
            m_remote = m_vsftpd.root() + "/up";
            return true;
        }
        // pyftpdlib serves m_root with a user account; the station's uploads land in its halvex2
        // folder.
        QDir(m_root.path()).mkpath("halvex2");
        m_ftp = std::make_unique<FtpServerProcess>();
        if (!m_ftp->start("pyftpd_launcher.py", {"--root", m_root.path(), "--user", "cam:secret"}))
            return false;
        m_settings = SampleSettings::station(m_data.path(),
                                             QStringLiteral("127.0.0.1:%1:5").arg(m_ftp->port()));
        m_remote = m_root.filePath("halvex2");
        return true;
    }

    // Maps an archive-relative path to the server's own file system, so tests can check the
    // uploads directly.
    QString remote(const QString& path) const { return m_remote + "/archive/" + path; }

    // Periods whose live transfer succeeded, until the queue is empty.
    int sendAll(int most = 40)
    {
        int periods = 0;
        while (!m_archive->queue().isEmpty() && periods < most) {
            m_archive->sendNext(m_settings, true);
            ++periods;
        }
        return periods;
    }

    QTemporaryDir m_root;
    std::unique_ptr<FtpServerProcess> m_ftp;
    VsftpdServer m_vsftpd;
    UploadSettings m_settings;
    QString m_remote;
};

// The outage is pyftpdlib's: it is the server the test can kill and start again.
using StationArchiveOutageTest = StationArchiveFtpTest;

TEST_P(StationArchiveOutageTest, OneFileAPeriodAfterTheLivePictureAndAnOutageCaughtUpLater)
{
    shoot("2026-12-13 07:00:00", "2026-12-13 07:01:00", 60, true);
    // One shot queues its picture, its thumbnail and the day's index.
    EXPECT_EQ(m_archive->queue().files().size(), 3);
    // A failed live transfer sends nothing extra.
    EXPECT_FALSE(m_archive->sendNext(m_settings, false));
    EXPECT_FALSE(QFileInfo::exists(remote("2026-12-13/0700.jpg")));
    // Only one file goes per period, so after this call the server holds just 0700.jpg.
    EXPECT_TRUE(m_archive->sendNext(m_settings, true));
    EXPECT_EQ(entries(remote("2026-12-13")), QStringList({"0700.jpg"}));
    EXPECT_EQ(sendAll(), 2);
    EXPECT_EQ(readFile(remote("2026-12-13/0700.jpg")), readFile(jpeg()));
    EXPECT_EQ(entries(remote("2026-12-13")), QStringList({"0700.jpg", "0700_t.jpg", "index.json"}));

    // The server goes away: the next shot waits, first in line, across a restart.
    m_ftp->kill();
    shoot("2026-12-13 07:30:00", "2026-12-13 07:31:00", 60, true);
    // The failed send is logged once with the file and its result code.
    EXPECT_FALSE(m_archive->sendNext(m_settings, true));
    EXPECT_EQ(m_log.filter("archive upload: 2026-12-13/0730.jpg: result -3").size(), 1)
        << m_log.join('\n').toStdString();
    // A new StationArchive on the same data directory reloads the queue from archive-queue.txt,
    // holding only the 07:30 files, in order.
    m_archive = std::make_unique<StationArchive>(m_data.path(), &m_transport);
    m_archive->setConfig(m_config);
    EXPECT_EQ(
        m_archive->queue().files(),
        QStringList({"2026-12-13/0730.jpg", "2026-12-13/0730_t.jpg", "2026-12-13/index.json"}));

    // The server is started again, possibly on a new port, so m_settings is built anew.
    ASSERT_TRUE(startServer());
    EXPECT_EQ(sendAll(), 3);
    EXPECT_EQ(entries(remote("2026-12-13")),
              QStringList({"0700.jpg", "0700_t.jpg", "0730.jpg", "0730_t.jpg", "index.json"}));
    ArchiveIndex index;
    ASSERT_TRUE(ArchiveIndex::read(remote("2026-12-13"), &index));
    // The index sent last lists both shots, because it describes the whole day.
    EXPECT_EQ(index.shots.size(), 2);
}

TEST_P(StationArchiveFtpTest, CleanUpRemovesOldDaysOnTheServerThenHereAndLeavesForeignOnes)
{
    m_config.archiveEveryMinutes = 10;
    m_archive->setConfig(m_config);
    // With a ten-minute step, 07:00 to 08:00 gives six shots. The shot on 12-13 then makes 12-08's
    // time-lapse, since 12-08 is the newest day before today.
    shoot("2026-12-08 07:00:00", "2026-12-08 08:00:00", 60, true); // 6 shots
    shoot("2026-12-13 07:00:00", "2026-12-13 07:01:00", 60, true);
    ASSERT_TRUE(waitForTimelapse());
    sendAll();
    ASSERT_TRUE(m_archive->queue().isEmpty());
    const QStringList old = entries(remote("2026-12-08"));
    // 14 files: six pictures, six thumbnails, the index and the video.
    ASSERT_EQ(old.size(), 14) << old.join(' ').toStdString(); // 6 x 2 + index + video

    ASSERT_TRUE(QDir().mkpath(remote("2026-12-01")));
    ASSERT_TRUE(writeFile(remote("2026-12-01/0700.jpg"), "someone else's"));
    // An empty local folder without an index, which clean-up must leave alone.
    ASSERT_TRUE(QDir().mkpath(local("2026-12-02")));

    // One session removes a bounded number of files, the index last.
    ASSERT_TRUE(m_archive->sendNext(m_settings, true));
    EXPECT_EQ(entries(remote("2026-12-08")).size(), 14 - RemoteArchive::FilesPerSession);
    // Local files of 12-08 are kept until the server copy is gone.
    EXPECT_TRUE(QFileInfo::exists(remote("2026-12-08/index.json")));
    EXPECT_TRUE(QFileInfo::exists(local("2026-12-08/index.json")));
    ASSERT_TRUE(m_archive->sendNext(m_settings, true));
    EXPECT_FALSE(QFileInfo::exists(remote("2026-12-08")));
    EXPECT_FALSE(QFileInfo::exists(local("2026-12-08")));
    // Nothing more to remove today.
    EXPECT_FALSE(m_archive->sendNext(m_settings, true));

    EXPECT_EQ(entries(remote("")), QStringList({"2026-12-01", "2026-12-13"}));
    EXPECT_EQ(readFile(remote("2026-12-01/0700.jpg")), "someone else's");
    EXPECT_EQ(entries(m_data.filePath("archive")), QStringList({"2026-12-02", "2026-12-13"}));
}

// Gives each server kind a test name suffix. The final return is reached only for a value outside
// the enum.
std::string peerName(const ::testing::TestParamInfo<Peer>& info)
{
    switch (info.param) {
    case Peer::Pyftpdlib:
        return "Pyftpdlib";
    case Peer::Vsftpd:
        return "Vsftpd";
    case Peer::VsftpdTls:
        return "VsftpdTls";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Outage, StationArchiveOutageTest, ::testing::Values(Peer::Pyftpdlib),
                         peerName);
// The clean-up test runs against all three server kinds, and the outage test only against
// pyftpdlib.
INSTANTIATE_TEST_SUITE_P(Servers, StationArchiveFtpTest,
                         ::testing::Values(Peer::Pyftpdlib, Peer::Vsftpd, Peer::VsftpdTls),
                         peerName);

} // namespace

/*
 * Runs the halvex-archive tool as a separate process against a temporary data directory, which the
 * test fills with generated shots through ArchiveStore. It then checks the tool's printed lines,
 * its exit codes and the files it leaves behind. archive() always puts --data-dir first, so the
 * tool and m_store work on the same directory. The tests cover list, timelapse both locally and
 * sent to a Python FTP server, prune, and refused arguments: code 2 for usage errors and 1 for a
 * day that cannot be done.
 */
#include "station/archive/ArchiveStore.h"
#include "station/settings/SettingsStore.h"
#include "station/settings/StationConfig.h"
#include "tests/station/archive/GeneratedShots.h"
#include "tests/support/SampleSettings.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ToolRun.h"
#include "tests/support/ftp/FtpServerProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class HalvexArchiveToolTest : public ::testing::Test
{
protected:
    ToolRun archive(const QStringList& arguments)
    {
        // Each run may take up to 120000 ms. The caller's arguments come after --data-dir and its
        // path.
        return runTool(QStringLiteral(HALVEX_ARCHIVE_TOOL),
                       QStringList{"--data-dir", m_dir.path()} + arguments, 120000);
    }

    QTemporaryDir m_dir;
    // Declared after m_dir, so the temporary directory exists and has a path when the store is
    // built on it.
    ArchiveStore m_store{m_dir.path()};
    // Taken once per test, so the shots added and the day names expected are computed from the
    // same date.
    const QDate m_today = QDate::currentDate();
};

TEST_F(HalvexArchiveToolTest, ListsEachDayThenTheTotal)
{
    addGeneratedShots(m_store, m_today.addDays(-1), 3, 160, 120);
    addGeneratedShots(m_store, m_today, 2, 160, 120);
    const ToolRun run = archive({"list"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // One line per day, oldest first, then the total. The total is compared with bytesUsed() read
    // after the run, so listing must leave the archive's size unchanged.
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(ArchiveClock::dayName(m_today.addDays(-1)) + "  3 shots  "));
    EXPECT_TRUE(lines[1].startsWith(ArchiveClock::dayName(m_today) + "  2 shots  "));
    EXPECT_TRUE(lines[1].endsWith("no timelapse"));
    EXPECT_EQ(
        lines[2],
        QStringLiteral("total %1 bytes in %2/archive").arg(m_store.bytesUsed()).arg(m_dir.path()));
}

TEST_F(HalvexArchiveToolTest, MakesADaysTimelapseAtTheConfiguredRate)
{
    StationConfig config;
    // The rate comes from the configuration file written here. Ten shots then give "10 frames at 5
    // a second", and the day's index must record fps 5.
    config.archiveTimelapseFps = 5;
    ASSERT_TRUE(config.write(m_dir.path()));
    addGeneratedShots(m_store, m_today, 10, 160, 120);
    const QString day = ArchiveClock::dayName(m_today);
    const ToolRun run = archive({"timelapse", day});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith("timelapse.webm: 10 frames at 5 a second\n"))
        << run.out.toStdString();
    ArchiveIndex index;
    ASSERT_TRUE(ArchiveIndex::read(m_store.dayDirectory(m_today), &index));
    ASSERT_TRUE(index.timelapse.has_value());
    EXPECT_EQ(index.timelapse->fps, 5);
    // list afterwards still reports 10 shots for the day, so the timelapse file is not counted as
    // a shot.
    EXPECT_TRUE(archive({"list"}).out.contains(day + "  10 shots"));
}

TEST_F(HalvexArchiveToolTest, OnTheInternetChannelTheTimelapseIsSentWithItsIndex)
{
    QTemporaryDir server;
    // Only halvex2 exists on the server beforehand. The archive/<day> folders below it, where the
    // files are expected, must come from the upload itself.
    ASSERT_TRUE(QDir(server.path()).mkpath("halvex2"));
    FtpServerProcess ftp;
    ASSERT_TRUE(ftp.start("pyftpd_launcher.py", {"--root", server.path(), "--user", "cam:secret"}))
        << ftp.error().toStdString();
    const SettingsStore settings(m_dir.path());
    ASSERT_TRUE(settings.writeUpload(
        SampleSettings::station(m_dir.path(), QStringLiteral("127.0.0.1:%1:5").arg(ftp.port()))));
    ASSERT_TRUE(settings.writeScreen({0, 0, 0, 0}));
    addGeneratedShots(m_store, m_today, 4, 160, 120);
    const QString day = ArchiveClock::dayName(m_today);

    const ToolRun run = archive({"timelapse", day});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("sent " + day + "/timelapse.webm to 127.0.0.1:"))
        << run.out.toStdString();
    // The password given to the server as "cam:secret" must not appear in what the tool prints.
    EXPECT_FALSE(run.out.contains("secret"));
    const QString remote = server.filePath("halvex2/archive/" + day);
    EXPECT_EQ(readFile(remote + "/timelapse.webm"),
              readFile(m_store.dayDirectory(m_today) + "/timelapse.webm"));
    ArchiveIndex index;
    ASSERT_TRUE(ArchiveIndex::read(remote, &index));
    EXPECT_TRUE(index.timelapse.has_value());

    // With the server gone, the same command must exit 1 and name the file that was not sent. The
    // day still has its shots, so the failure can only come from the sending.
    ftp.kill();
    const ToolRun failed = archive({"timelapse", day});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains(day + "/timelapse.webm not sent")) << failed.err.toStdString();
}

TEST_F(HalvexArchiveToolTest, RefusesWhatItCannotDo)
{
    // "2026-13-01" has month 13, so it is no date at all and gives a usage error (2). "2026-01-01"
    // is a valid day with nothing archived (1), reported with the day as its prefix.
    const struct
    {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {"not a day", {"timelapse", "2026-13-01"}, 2, "is not a day"},
        {"a day with no archive", {"timelapse", "2026-01-01"}, 1, "2026-01-01:"},
        {"no command", {}, 2, "no command given"},
        {"extra arguments", {"list", "now"}, 2, "unknown command"},
    };
    for (const auto& c : cases) {
        const ToolRun run = archive(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        EXPECT_TRUE(run.err.contains(c.says)) << c.name << ": " << run.err.toStdString();
    }
}

TEST_F(HalvexArchiveToolTest, PruneRemovesTheExpiredDaysOfOursOnly)
{
    StationConfig config;
    config.archiveKeepDays = 2;
    ASSERT_TRUE(config.write(m_dir.path()));
    // With 2 days kept, ages 0 and 1 stay, and ages 2 and 5 are expected to go.
    for (int age : {0, 1, 2, 5})
        addGeneratedShots(m_store, m_today.addDays(-age), 2, 160, 120);
    // This day is far past the limit but was made by hand with a single stray file. Prune must
    // leave it, and days() must not list it either.
    const QString foreign = m_store.dayDirectory(m_today.addDays(-9));
    ASSERT_TRUE(QDir().mkpath(foreign));
    ASSERT_TRUE(writeFile(foreign + "/0700.jpg", "someone else's"));

    const ToolRun run = archive({"prune"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("removed " + ArchiveClock::dayName(m_today.addDays(-5))));
    EXPECT_TRUE(run.out.contains("10 files removed, days kept: 2")) << run.out.toStdString();
    EXPECT_EQ(m_store.days(), QList<QDate>({m_today.addDays(-1), m_today}));
    EXPECT_EQ(readFile(foreign + "/0700.jpg"), "someone else's");
}

} // namespace

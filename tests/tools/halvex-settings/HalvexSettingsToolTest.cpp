/*
 * Runs the halvex-settings tool as a separate process against a temporary data directory. It
 * checks seed, check, show, set, status and the usage text, reading the results back through
 * SettingsStore, SettingsRecordFile and StationStatus. install() copies fixture files into place,
 * replacing any file already there, so a test can break one file at a time. Exit codes follow one
 * pattern: 0 for success, 1 for a file or value the tool refuses or cannot read, 2 for bad
 * arguments, with the usage text.
 */
#include "base/Cp932.h"
#include "station/health/StationStatus.h"
#include "station/settings/SettingsRecordFile.h"
#include "station/settings/SettingsStore.h"
#include "tests/support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// This overload fixes the tool path and a 30000 ms limit. The call inside resolves to the
// three-argument runTool from ToolRun.h.
ToolRun runTool(const QStringList& arguments)
{
    return runTool(QStringLiteral(HALVEX_SETTINGS_TOOL), arguments, 30000);
}

// HALVEX_FIXTURES_DIR must be a string literal, as it is joined to "/settings/" at compile time.
QString fixture(const QString& name)
{
    return QStringLiteral(HALVEX_FIXTURES_DIR "/settings/") + name;
}

// Gives an empty array when the file cannot be opened, so a missing file compares equal only to an
// empty one.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class HalvexSettingsToolTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }

    QStringList inData(QStringList arguments) const
    {
        return QStringList{QStringLiteral("--data-dir"), m_data} + arguments;
    }

    // QFile::copy does not overwrite an existing file, so the target is removed first. mkpath
    // comes first because m_data may not exist before seed has run.
    void install(const QString& fixtureName, const QString& fileName)
    {
        QDir().mkpath(m_data);
        QFile::remove(m_data + QLatin1Char('/') + fileName);
        ASSERT_TRUE(QFile::copy(fixture(fixtureName), m_data + QLatin1Char('/') + fileName));
    }

    QTemporaryDir m_temp;
    // A subdirectory of the temporary one that does not exist at first, so seed must create it.
    // m_store is declared after it and built on its path.
    QString m_data = m_temp.filePath(QStringLiteral("station"));
    SettingsStore m_store{m_data};
};

} // namespace

TEST_F(HalvexSettingsToolTest, SeedWritesFirstRunDefaultsOnce)
{
    const ToolRun run = runTool(inData({QStringLiteral("seed")}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(m_data + QStringLiteral("/temp")).isDir());

    UploadSettings upload;
    m_store.readUpload(upload);
    EXPECT_EQ(upload.CAM1_bmpAddr, m_data + QStringLiteral("/live.bmp"));
    EXPECT_EQ(upload.CAM1_jpgAddr, m_data + QStringLiteral("/live.jpg"));
    EXPECT_EQ(upload.CAM1_AVIAddr, m_data + QStringLiteral("/capture.avi"));
    EXPECT_EQ(upload.WAV1_Addr, m_data + QStringLiteral("/*.wav"));
    EXPECT_EQ(upload.Remote1_dir, QStringLiteral("/halvex2"));
    EXPECT_EQ(upload.Cycle_Time1, QStringLiteral("1000"));
    EXPECT_EQ(upload.Cycle_Time2, QStringLiteral("4000"));
    EXPECT_EQ(upload.ExcTimeOut, 60);
    EXPECT_EQ(upload.AVI_up, 0);
    EXPECT_EQ(upload.WAV_up, 0);
    // The upload file must be readable by its owner only (0600), as show --reveal later reads
    // passwords out of it.
    struct stat info
    {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(m_store.filePath(SettingsFileId::Upload)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    TimerSettings timer;
    m_store.readTimer(timer);
    // Unset timer fields are stored as placeholder underscores in the shape of a date, a time or a
    // number, not as empty values.
    EXPECT_EQ(timer.OnDay, QStringLiteral("__/__/__"));
    EXPECT_EQ(timer.OffTime, QStringLiteral("__:__"));
    EXPECT_EQ(timer.LoopIntervalTime, QStringLiteral("__"));
    EXPECT_EQ(timer.OnTimerActive, 0);
    ScreenSettings screen;
    ASSERT_TRUE(m_store.readScreen(screen));
    EXPECT_EQ(screen, (ScreenSettings{0, 1, 0, 0}));
    EXPECT_TRUE(QFile::exists(m_store.filePath(SettingsFileId::Point)));

    // After the fixture is installed, a second seed must still exit 0 yet leave timer.txt byte for
    // byte as installed: seed never overwrites a file that exists.
    install(QStringLiteral("timer.txt"), QStringLiteral("timer.txt"));
    const ToolRun again = runTool(inData({QStringLiteral("seed")}));
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(readBytes(m_store.filePath(SettingsFileId::Timer)),
              readBytes(fixture(QStringLiteral("timer.txt"))));
}

TEST_F(HalvexSettingsToolTest, SeedWithoutDataDirUsesTheUsersDataDirectory)
{
    // The test environment must set XDG_DATA_HOME. Without --data-dir, the tool writes to
    // <XDG_DATA_HOME>/halvex3.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    ASSERT_FALSE(xdg.isEmpty());
    const ToolRun run = runTool({QStringLiteral("seed")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(xdg + QStringLiteral("/halvex3/gamenset.txt")));
}

TEST_F(HalvexSettingsToolTest, CheckPassesSoundFilesAndNamesEveryProblemWithItsLine)
{
    ASSERT_EQ(runTool(inData({QStringLiteral("seed")})).exitCode, 0);
    const ToolRun sound = runTool(inData({QStringLiteral("check")}));
    EXPECT_EQ(sound.exitCode, 0) << sound.out.toStdString();
    // Five ": ok" lines: one per record file and one for halvex3.conf.
    EXPECT_EQ(sound.out.count(QStringLiteral(": ok")), 5) << "four record files and halvex3.conf";

    install(QStringLiteral("set_short.txt"), QStringLiteral("set.txt"));
    install(QStringLiteral("timer_bad_integer.txt"), QStringLiteral("timer.txt"));
    install(QStringLiteral("gamenset_bad.txt"), QStringLiteral("gamenset.txt"));
    QFile point(m_store.filePath(SettingsFileId::Point));
    ASSERT_TRUE(point.open(QIODevice::WriteOnly | QIODevice::Truncate));
    point.write("\"k\",\"ok\"\r\n\"k\",\"\x81\x20\"\r\n");
    point.close();

    const ToolRun broken = runTool(inData({QStringLiteral("check")}));
    EXPECT_EQ(broken.exitCode, 1);
    const QString expected[] = {
        QStringLiteral("set.txt: line 11: the file ends after 10 records; 23 expected"),
        QStringLiteral("timer.txt: line 5: OnTimerActive is not a whole number: \"yes\""),
        QStringLiteral("timer.txt: line 7: LoopTimeActive is not a whole number"),
        QStringLiteral("gamenset.txt: line 2: NetworkChoice is not a whole number"),
        QStringLiteral("point.txt: line 2: value is not Shift-JIS text"),
    };
    for (const QString& line : expected)
        EXPECT_TRUE(broken.out.contains(line)) << line.toStdString() << "\n"
                                               << broken.out.toStdString();

    // With the screen file gone, check reports gamenset.txt as unreadable and still exits 1.
    QFile::remove(m_store.filePath(SettingsFileId::Screen));
    const ToolRun missing = runTool(inData({QStringLiteral("check")}));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.contains(QStringLiteral("gamenset.txt: cannot be read")));
}

// A set.txt saved as UTF-8 by an editor gets one notice with the way back,
// not one complaint a line; after the conversion it checks sound again.
TEST_F(HalvexSettingsToolTest, CheckTellsOnceThatAFileIsUtf8)
{
    ASSERT_EQ(runTool(inData({QStringLiteral("seed")})).exitCode, 0);
    const QString path = m_store.filePath(SettingsFileId::Upload);
    // The seeded Shift-JIS file is decoded and written back as UTF-8. If the decoding failed,
    // value_or would write an empty file instead, and the test would no longer be about UTF-8.
    const QByteArray shiftJis = readBytes(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(Cp932::decode(shiftJis).value_or(QString()).toUtf8());
    file.close();

    const ToolRun utf8 = runTool(inData({QStringLiteral("check")}));
    EXPECT_EQ(utf8.exitCode, 1);
    const QStringList lines = utf8.out.split(QLatin1Char('\n'));
    // Exactly one output line may start with "set.txt:": the single notice, not one complaint a
    // record.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^set\\.txt:"))).size(), 1)
        << utf8.out.toStdString();
    EXPECT_TRUE(utf8.out.contains(QStringLiteral("set.txt: the file is UTF-8, not Shift-JIS")));
    EXPECT_TRUE(utf8.out.contains(QStringLiteral("iconv -f UTF-8 -t CP932")));
}

TEST_F(HalvexSettingsToolTest, ShowListsRecordsWithMeaningsAndHidesPasswords)
{
    install(QStringLiteral("set.txt"), QStringLiteral("set.txt"));
    // A bare file name is looked up in the data directory. Each output line holds the record
    // number, its stored label, its value and its meaning, separated by tabs. Without --reveal, a
    // password is shown as stored, scrambled.
    const ToolRun stored = runTool(inData({QStringLiteral("show"), QStringLiteral("set.txt")}));
    ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    const QStringList lines = stored.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 23);
    EXPECT_EQ(lines[5], QStringLiteral("6\tカメラ1のリモ－トサ－バ－のパスワ－ド=\t\"OPQ\"fgh\"\t"
                                       "ftp1_pwd: password on the upload server (scrambled)"));
    EXPECT_TRUE(lines[10].startsWith(
        QStringLiteral("11\tカメラ1のProxy使用/未使用（1=使用/0＝未使用）=\t1\t")));

    // An absolute path works as well. --reveal shows the passwords in plain form.
    const ToolRun revealed = runTool(inData({QStringLiteral("show"), QStringLiteral("--reveal"),
                                             m_store.filePath(SettingsFileId::Upload)}));
    ASSERT_EQ(revealed.exitCode, 0);
    EXPECT_TRUE(revealed.out.contains(QStringLiteral("\t\"abc4xyz\"\t")));
    EXPECT_TRUE(revealed.out.contains(QStringLiteral("\t\"dial pw\"\t")));

    // timer.txt was never installed in this test, so show fails with exit 1 and says why on
    // standard error.
    const ToolRun absent = runTool(inData({QStringLiteral("show"), QStringLiteral("timer.txt")}));
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_FALSE(absent.err.isEmpty());
}

TEST_F(HalvexSettingsToolTest, SetRewritesOneRecordThroughTheWriter)
{
    install(QStringLiteral("set.txt"), QStringLiteral("set.txt"));
    ToolRun run = runTool(inData({QStringLiteral("set"), QStringLiteral("set.txt"),
                                  QStringLiteral("6"), QStringLiteral(" abc ")}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Record numbers on the command line start at 1, so record 6 is records[5]. The value is
    // checked in the form the writer stores, not as the " abc " that was typed. Record 20 must
    // keep its stored value.
    const auto records =
        SettingsRecordFile::parse(readBytes(m_store.filePath(SettingsFileId::Upload)));
    ASSERT_EQ(records.size(), 23);
    EXPECT_EQ(records[5].value, QStringLiteral("OPQ"));
    EXPECT_EQ(records[19].value, QStringLiteral("RWOZm^e")) << "other records untouched";

    install(QStringLiteral("gamenset.txt"), QStringLiteral("gamenset.txt"));
    // With an absolute path, no --data-dir is needed. Record 2 of the screen file becomes the
    // second field, and the other three keep the fixture's values.
    run = runTool({QStringLiteral("set"), m_store.filePath(SettingsFileId::Screen),
                   QStringLiteral("2"), QStringLiteral("1")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ScreenSettings screen;
    ASSERT_TRUE(m_store.readScreen(screen));
    EXPECT_EQ(screen, (ScreenSettings{1, 1, 2, 1}));

    const QByteArray before = readBytes(m_store.filePath(SettingsFileId::Upload));
    // All three are refused with exit 1: record 22 given "soon", record 24 beyond the file's 23,
    // and a value with a line break. The upload file's bytes must be unchanged after all three.
    const QStringList refused[] = {
        {QStringLiteral("set.txt"), QStringLiteral("22"), QStringLiteral("soon")},
        {QStringLiteral("set.txt"), QStringLiteral("24"), QStringLiteral("x")},
        {QStringLiteral("set.txt"), QStringLiteral("23"), QStringLiteral("two\nlines")},
    };
    for (const QStringList& arguments : refused) {
        run = runTool(inData(QStringList{QStringLiteral("set")} + arguments));
        EXPECT_EQ(run.exitCode, 1) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
    EXPECT_EQ(readBytes(m_store.filePath(SettingsFileId::Upload)), before);
}

// halvex3.conf is shown and set by key; a bad value or key changes nothing.
TEST_F(HalvexSettingsToolTest, ShowsAndSetsHalvex3Conf)
{
    ASSERT_EQ(runTool(inData({QStringLiteral("seed")})).exitCode, 0);
    const QString conf = QStringLiteral("halvex3.conf");
    // Keys are shown as section/key, a tab, then the value. An empty value leaves nothing after
    // the tab, as for ftp_ca_file.
    const QString shown = runTool(inData({QStringLiteral("show"), conf})).out;
    EXPECT_TRUE(shown.startsWith(
        QStringLiteral("upload/ftp_tls\tfalse\nupload/ftp_tls_insecure\tfalse\n"
                       "upload/ftp_ca_file\t\nupload/publish_by_rename\ttrue\n"
                       "upload/ftp_passive\ttrue\nupload/ftp_create_dirs\ttrue\n")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\nremote/idle_view\t0,0,0\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("\narchive/keep_days\t14\n")));
    // "on" is accepted for a boolean key. "2" is refused, and so is a key given without its
    // section.
    EXPECT_EQ(runTool(inData({QStringLiteral("set"), conf, QStringLiteral("upload/ftp_tls"),
                              QStringLiteral("on")}))
                  .exitCode,
              0);
    const ToolRun badValue =
        runTool(inData({QStringLiteral("set"), conf, QStringLiteral("upload/publish_by_rename"),
                        QStringLiteral("2")}));
    EXPECT_EQ(badValue.exitCode, 1);
    EXPECT_TRUE(badValue.err.contains(QStringLiteral("is not true or false")))
        << badValue.err.toStdString();
    const ToolRun badKey = runTool(
        inData({QStringLiteral("set"), conf, QStringLiteral("ftp_tls"), QStringLiteral("1")}));
    EXPECT_EQ(badKey.exitCode, 1);
    EXPECT_TRUE(badKey.err.contains(QStringLiteral("no such key"))) << badKey.err.toStdString();
    // ftp_tls reads true, so the two refused sets after the accepted one changed nothing.
    EXPECT_TRUE(runTool(inData({QStringLiteral("show"), conf}))
                    .out.startsWith(QStringLiteral("upload/ftp_tls\ttrue\n")));

    QFile file(m_data + QStringLiteral("/halvex3.conf"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Appends a second [upload] section with a value that is neither true nor false. check must
    // name the key and quote the value.
    file.write("[upload]\nftp_tls_insecure=maybe\n");
    file.close();
    const ToolRun check = runTool(inData({QStringLiteral("check")}));
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_TRUE(check.out.contains(QStringLiteral("upload/ftp_tls_insecure: \"maybe\"")))
        << check.out.toStdString();
}

// status reads what the running station wrote: readable, and an exit code a
// monitor can act on.
TEST_F(HalvexSettingsToolTest, StatusShowsTheStationsStatusFile)
{
    // Before the station has written any status, status exits 1 and asks whether the station is
    // running.
    const ToolRun none = runTool(inData({QStringLiteral("status")}));
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(QStringLiteral("is the station running")))
        << none.err.toStdString();

    ASSERT_TRUE(QDir().mkpath(m_data));
    StationStatus status;
    status.live = true;
    // The time of the last shot is printed with seconds, under a label in Japanese with its
    // English key.
    status.lastShot = QDateTime(QDate(2026, 12, 13), QTime(9, 30));
    ASSERT_TRUE(status.write(m_data));
    const ToolRun healthy = runTool(inData({QStringLiteral("status")}));
    EXPECT_EQ(healthy.exitCode, 0);
    EXPECT_TRUE(healthy.out.contains(QStringLiteral("最終撮影 (last_shot): 2026-12-13 09:30:00")))
        << healthy.out.toStdString();
    EXPECT_TRUE(healthy.out.contains(QStringLiteral("障害 (faults): なし")));

    // One current fault is enough to turn the exit code to 1 and print the fault's name.
    status.faults << StationStatus::CurrentFault{QStringLiteral("camera_lost"), status.lastShot,
                                                 QStringLiteral("no frame"), 3};
    ASSERT_TRUE(status.write(m_data));
    const ToolRun faulty = runTool(inData({QStringLiteral("status")}));
    EXPECT_EQ(faulty.exitCode, 1);
    EXPECT_TRUE(faulty.out.contains(QStringLiteral("(camera_lost)"))) << faulty.out.toStdString();
}

TEST_F(HalvexSettingsToolTest, UsageOnHelpAndOnBadArguments)
{
    // --help prints the usage on standard output and exits 0. Every bad argument list instead
    // exits 2 with the usage on standard error.
    const ToolRun help = runTool({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: halvex-settings")));

    // Each of these is a usage error: no command, an unknown command or option, --data-dir without
    // its value, show without a file, an extra argument, a record number in words, and a file name
    // set does not take.
    const QStringList bad[] = {
        {},
        {QStringLiteral("frobnicate")},
        {QStringLiteral("--bogus"), QStringLiteral("check")},
        {QStringLiteral("--data-dir")},
        {QStringLiteral("show")},
        {QStringLiteral("check"), QStringLiteral("extra")},
        {QStringLiteral("set"), QStringLiteral("set.txt"), QStringLiteral("six"),
         QStringLiteral("x")},
        {QStringLiteral("set"), QStringLiteral("command.txt"), QStringLiteral("1"),
         QStringLiteral("x")},
    };
    for (const QStringList& arguments : bad) {
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("usage: halvex-settings")));
    }
}

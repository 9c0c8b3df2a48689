/*
 * Tests SettingsStore, which maps the station's settings structs onto record files in one data
 * directory. Each test gets a fresh temporary directory and copies fixtures into it under the
 * names filePath() gives. It then calls a read or write method and compares the struct with
 * SampleSettings, or the written bytes with the fixture. Readers fill a struct in place and keep
 * any field the file cannot supply. Writers go through SettingsRecordFile, so its file-level rules
 * are checked here through the store too: no damaged file after a failure, and refusal of line
 * breaks.
 */
#include "station/settings/SettingsStore.h"

#include "base/Cp932.h"
#include "station/settings/SettingsRecordFile.h"
#include "tests/support/SampleSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QString fixture(const QString& name)
{
    // The directory comes from the build as a string literal and is joined with the rest at
    // compile time.
    return QStringLiteral(HALVEX_FIXTURES_DIR "/settings/") + name;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// m_dir is declared before m_store, so it is constructed first and its path exists when m_store is
// built from it. Swapping the two would read m_dir before it is constructed.
class SettingsStoreTest : public ::testing::Test
{
protected:
    // If the temporary directory could not be made, each test stops before it runs.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Puts a fixture into the data directory under the station's file name.
    void install(const QString& fixtureName, SettingsFileId file)
    {
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        // This lets one test install several fixtures in turn.
        const QString target = m_store.filePath(file);
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(fixture(fixtureName), target));
    }

    QByteArray fileBytes(SettingsFileId file) const { return readBytes(m_store.filePath(file)); }

    // Parses without collecting problems, for checks where only the written values matter.
    QList<SettingsRecord> fileRecords(SettingsFileId file) const
    {
        return SettingsRecordFile::parse(fileBytes(file));
    }

    QTemporaryDir m_dir;
    SettingsStore m_store{m_dir.path()};
};

} // namespace

TEST_F(SettingsStoreTest, UploadFileLoadsAndWritesBackByteForByte)
{
    install(QStringLiteral("set.txt"), SettingsFileId::Upload);
    UploadSettings settings;
    m_store.readUpload(settings);
    EXPECT_EQ(settings, SampleSettings::upload());

    // The fixture is removed before writing, so matching bytes can only come from the settings
    // themselves.
    ASSERT_TRUE(QFile::remove(m_store.filePath(SettingsFileId::Upload)));
    QString error;
    ASSERT_TRUE(m_store.writeUpload(settings, &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(SettingsFileId::Upload), readBytes(fixture(QStringLiteral("set.txt"))));
}

TEST_F(SettingsStoreTest, TimerFileLoadsAndWritesBackByteForByte)
{
    install(QStringLiteral("timer.txt"), SettingsFileId::Timer);
    TimerSettings timer;
    m_store.readTimer(timer);
    EXPECT_EQ(timer, SampleSettings::timer());
    ASSERT_TRUE(m_store.writeTimer(timer));
    EXPECT_EQ(fileBytes(SettingsFileId::Timer), readBytes(fixture(QStringLiteral("timer.txt"))));
}

TEST_F(SettingsStoreTest, PointFileKeysLoadAlikeAndEachWriterKeepsItsKey)
{
    // Both fixtures hold the same settings under different keys. Reading ignores the keys, and
    // each writer key must reproduce its own fixture exactly.
    const std::pair<QString, PointKey> variants[] = {
        {QStringLiteral("point.txt"), PointKey::LiveCycle},
        {QStringLiteral("point_button.txt"), PointKey::LocationButton},
    };
    for (const auto& [name, key] : variants) {
        SCOPED_TRACE(name.toStdString());
        install(name, SettingsFileId::Point);
        PointInfo point;
        m_store.readPoint(point);
        EXPECT_EQ(point, SampleSettings::point());
        ASSERT_TRUE(m_store.writePoint(point, key));
        EXPECT_EQ(fileBytes(SettingsFileId::Point), readBytes(fixture(name)));
    }
}

TEST_F(SettingsStoreTest, ScreenFileLoadsAndWritesBackByteForByte)
{
    install(QStringLiteral("gamenset.txt"), SettingsFileId::Screen);
    ScreenSettings screen;
    // Unlike the upload, timer and point readers, readScreen returns whether it succeeded.
    ASSERT_TRUE(m_store.readScreen(screen));
    EXPECT_EQ(screen, (ScreenSettings{1, 0, 2, 1}));
    ASSERT_TRUE(m_store.writeScreen(screen));
    EXPECT_EQ(fileBytes(SettingsFileId::Screen),
              readBytes(fixture(QStringLiteral("gamenset.txt"))));
}

TEST_F(SettingsStoreTest, ScreenReadFailsWholeAndTouchesNothing)
{
    // Three failures follow: no file, a bad second line, and the good file cut to 40 bytes.
    const ScreenSettings before{3, 1, 1, 0};
    ScreenSettings screen = before;
    QString error;
    EXPECT_FALSE(m_store.readScreen(screen, &error)) << "missing file";
    EXPECT_FALSE(error.isEmpty());

    install(QStringLiteral("gamenset_bad.txt"), SettingsFileId::Screen);
    EXPECT_FALSE(m_store.readScreen(screen, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("line 2"))) << error.toStdString();

    QFile shortFile(m_store.filePath(SettingsFileId::Screen));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    shortFile.write(readBytes(fixture(QStringLiteral("gamenset.txt"))).left(40));
    shortFile.close();
    EXPECT_FALSE(m_store.readScreen(screen, &error));
    // The struct is compared only at the end, after all three failures, and must still hold its
    // starting values.
    EXPECT_EQ(screen, before);
}

TEST_F(SettingsStoreTest, MissingFilesLeaveTheSettingsAsTheyWere)
{
    // The fresh directory has no files, so each reader finds nothing and must leave its struct as
    // given.
    UploadSettings upload = SampleSettings::upload();
    TimerSettings timer = SampleSettings::timer();
    PointInfo point = SampleSettings::point();
    m_store.readUpload(upload);
    m_store.readTimer(timer);
    m_store.readPoint(point);
    EXPECT_EQ(upload, SampleSettings::upload());
    EXPECT_EQ(timer, SampleSettings::timer());
    EXPECT_EQ(point, SampleSettings::point());
}

TEST_F(SettingsStoreTest, FileEndingEarlyLeavesLaterSettingsInitial)
{
    // The short fixture supplies only the ten settings copied below; every other field keeps the
    // value of a freshly built UploadSettings.
    install(QStringLiteral("set_short.txt"), SettingsFileId::Upload);
    UploadSettings settings;
    m_store.readUpload(settings);
    UploadSettings expected;
    const UploadSettings full = SampleSettings::upload();
    expected.CAM1_AVIAddr = full.CAM1_AVIAddr;
    expected.CAM1_bmpAddr = full.CAM1_bmpAddr;
    expected.CAM1_jpgAddr = full.CAM1_jpgAddr;
    expected.ftp1_Addr = full.ftp1_Addr;
    expected.ftp1_id = full.ftp1_id;
    expected.ftp1_pwd = full.ftp1_pwd;
    expected.CAM1_Remote_Addr = full.CAM1_Remote_Addr;
    expected.Remote1_dir = full.Remote1_dir;
    expected.Proxy1_Addr = full.Proxy1_Addr;
    expected.Proxy1_Port = full.Proxy1_Port;
    EXPECT_EQ(settings, expected);
}

TEST_F(SettingsStoreTest, KeysAreNeverCompared)
{
    // Values are taken by line position, so the altered keys do not change what is loaded.
    install(QStringLiteral("timer_altered_keys.txt"), SettingsFileId::Timer);
    TimerSettings timer;
    m_store.readTimer(timer);
    EXPECT_EQ(timer, SampleSettings::timer());
}

TEST_F(SettingsStoreTest, NonNumericIntegerLeavesThatOneSettingUnchanged)
{
    // The two preset fields keep 7 and 9 because the fixture's text for them is not an integer;
    // the other fields still load.
    install(QStringLiteral("timer_bad_integer.txt"), SettingsFileId::Timer);
    TimerSettings timer;
    timer.OnTimerActive = 7;
    timer.LoopTimeActive = 9;
    m_store.readTimer(timer);
    EXPECT_EQ(timer.OnTimerActive, 7);
    EXPECT_EQ(timer.LoopTimeActive, 9);
    EXPECT_EQ(timer.EveryDayTimerActive, 1);
    EXPECT_EQ(timer.OffTime, QStringLiteral("17:30"));
    EXPECT_EQ(timer.LoopTime, QStringLiteral("15"));
}

TEST_F(SettingsStoreTest, UnreadableLinesKeepTheirPositionAndLeaveTheirSettingAlone)
{
    // Splitting on LF leaves each CR at the end of its piece, so the replacements end in CR and
    // join restores CRLF. The second line becomes empty, and the third gets a value that is not
    // Shift-JIS.
    QList<QByteArray> lines = readBytes(fixture(QStringLiteral("timer.txt"))).split('\n');
    lines[1] = "\r";
    lines[2] = "\"k\",\"\xfd\"\r";
    QFile file(m_store.filePath(SettingsFileId::Timer));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines.join('\n'));
    file.close();

    TimerSettings timer;
    timer.OnTime = QStringLiteral("kept");
    timer.OffDay = QStringLiteral("kept too");
    m_store.readTimer(timer);
    // Only the settings on the two spoiled lines keep their preset values; each later line still
    // lands on its own field.
    TimerSettings expected = SampleSettings::timer();
    expected.OnTime = QStringLiteral("kept");
    expected.OffDay = QStringLiteral("kept too");
    EXPECT_EQ(timer, expected);
}

TEST_F(SettingsStoreTest, PasswordsAreTrimmedScrambledAndRestored)
{
    struct Case
    {
        const char* name;
        QString typed;
        QString stored;
        QString loaded;
    };
    // Both passwords are trimmed before scrambling, and the file holds the scrambled form; reading
    // unscrambles it again. A blank-only password becomes empty.
    const Case cases[] = {
        {"plain", QStringLiteral("abc"), QStringLiteral("OPQ"), QStringLiteral("abc")},
        {"blanks trimmed", QStringLiteral("  abc  "), QStringLiteral("OPQ"), QStringLiteral("abc")},
        {"blanks only", QStringLiteral("   "), QStringLiteral(""), QStringLiteral("")},
        {"a 4 becomes a quote", QStringLiteral("4ab4"), QStringLiteral("\"OP\""),
         QStringLiteral("4ab4")},
        {"inner blank becomes m", QStringLiteral("a b"), QStringLiteral("OmP"),
         QStringLiteral("a b")},
        {"double-byte kept", QStringLiteral("秘密a"), QStringLiteral("秘密O"),
         QStringLiteral("秘密a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadSettings settings;
        settings.ftp1_pwd = c.typed;
        settings.DialUpPass = c.typed;
        QString error;
        ASSERT_TRUE(m_store.writeUpload(settings, &error)) << error.toStdString();
        const auto records = fileRecords(SettingsFileId::Upload);
        // An upload file has 23 records, and the two passwords are records[5] and records[19].
        ASSERT_EQ(records.size(), 23);
        EXPECT_EQ(records[5].value, c.stored);
        EXPECT_EQ(records[19].value, c.stored);
        UploadSettings loaded;
        m_store.readUpload(loaded);
        EXPECT_EQ(loaded.ftp1_pwd, c.loaded);
        EXPECT_EQ(loaded.DialUpPass, c.loaded);
    }
}

TEST_F(SettingsStoreTest, UploadFileIsOnlyForItsOwner)
{
    ASSERT_TRUE(m_store.writeUpload(SampleSettings::upload()));
    // Zero-initialised so no field is left unset.
    struct stat info
    {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(m_store.filePath(SettingsFileId::Upload)).constData(), &info), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsStoreTest, WritingIntoAMissingDirectoryFailsWithAReason)
{
    // The store points at a directory that was never created, so each writer must fail, and the
    // upload error must name its file.
    SettingsStore store(m_dir.filePath(QStringLiteral("gone")));
    QString error;
    EXPECT_FALSE(store.writeUpload(SampleSettings::upload(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("set.txt"))) << error.toStdString();
    EXPECT_FALSE(store.writeTimer(SampleSettings::timer(), &error));
    EXPECT_FALSE(store.writePoint(SampleSettings::point(), PointKey::LiveCycle, &error));
    EXPECT_FALSE(store.writeScreen(ScreenSettings{}, &error));
}

// A disk that fills up mid-write: the file size limit makes write() fail
// even for root, which a read-only directory would not.
TEST_F(SettingsStoreTest, FailedWriteLeavesTheOldFileWhole)
{
    install(QStringLiteral("set.txt"), SettingsFileId::Upload);
    const QByteArray before = fileBytes(SettingsFileId::Upload);

    // The saved limit and handler are restored right after the write and before any check, so the
    // rest of the run writes normally.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going over the limit makes write() return an error instead of the
    // signal's default action, which ends the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The test relies on the upload file being larger than 64 bytes, so the write cannot finish.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = m_store.writeUpload(UploadSettings{}, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileBytes(SettingsFileId::Upload), before);
    // No temporary file may be left behind either.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("set.txt")});
}

TEST_F(SettingsStoreTest, TextWithALineBreakIsRefusedAndNothingIsLost)
{
    install(QStringLiteral("set.txt"), SettingsFileId::Upload);
    const QByteArray before = fileBytes(SettingsFileId::Upload);
    UploadSettings settings = SampleSettings::upload();
    // A line break in any text field refuses the whole write, here in OpenURLPass.
    settings.OpenURLPass = QStringLiteral("http://a/\nb");
    QString error;
    EXPECT_FALSE(m_store.writeUpload(settings, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("line break"))) << error.toStdString();
    EXPECT_EQ(fileBytes(SettingsFileId::Upload), before);
}

TEST_F(SettingsStoreTest, SetRecordGoesThroughTheWriter)
{
    install(QStringLiteral("set.txt"), SettingsFileId::Upload);
    QString error;
    // setRecord counts from 1. Record 6 is ftp1_pwd (records[5] above) and is trimmed like a typed
    // password; record 22 is ExcTimeOut.
    ASSERT_TRUE(m_store.setRecord(SettingsFileId::Upload, 6, QStringLiteral(" new4 "), &error));
    ASSERT_TRUE(m_store.setRecord(SettingsFileId::Upload, 22, QStringLiteral("90"), &error));
    UploadSettings expected = SampleSettings::upload();
    expected.ftp1_pwd = QStringLiteral("new4");
    expected.ExcTimeOut = 90;
    UploadSettings loaded;
    m_store.readUpload(loaded);
    EXPECT_EQ(loaded, expected);

    const QByteArray before = fileBytes(SettingsFileId::Upload);
    // A non-integer for an integer record, record 24 of a 23-record file, and record 0 are all
    // refused, and the file's bytes stay as they were.
    EXPECT_FALSE(m_store.setRecord(SettingsFileId::Upload, 22, QStringLiteral("ninety"), &error));
    EXPECT_FALSE(m_store.setRecord(SettingsFileId::Upload, 24, QStringLiteral("x"), &error));
    EXPECT_FALSE(m_store.setRecord(SettingsFileId::Upload, 0, QStringLiteral("x"), &error));
    EXPECT_EQ(fileBytes(SettingsFileId::Upload), before);

    install(QStringLiteral("point_button.txt"), SettingsFileId::Point);
    // After record 1 is changed, the second record's key must still be the one the test names.
    ASSERT_TRUE(m_store.setRecord(SettingsFileId::Point, 1, QStringLiteral("屋上"), &error));
    EXPECT_EQ(fileRecords(SettingsFileId::Point).at(1).key, QStringLiteral("撮影時間="));
}

TEST(SettingsStore, ShotTimeHasTwoBlanksBetweenDateAndTime)
{
    // Two blanks separate the date from the time, and hours are zero-padded, so 8:05 becomes
    // 08:05:00.
    EXPECT_EQ(SettingsStore::shotTime(QDateTime(QDate(2026, 12, 12), QTime(8, 5, 0))),
              QStringLiteral("2026/12/12  08:05:00"));
}

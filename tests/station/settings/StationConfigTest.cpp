// halvex3.conf: defaults without the file, a round trip, and what a hand
// edit may get wrong.
#include "station/settings/StationConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// True only if the file opened and every byte was written.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

TEST(StationConfig, NoFileMeansTheDefaults)
{
    QTemporaryDir dir;
    QString error;
    // An absent file is not an error: read returns a default-built config and leaves the error
    // empty.
    const StationConfig config = StationConfig::read(dir.path(), &error);
    EXPECT_EQ(config, StationConfig());
    EXPECT_FALSE(config.ftpTls);
    EXPECT_TRUE(config.publishByRename);
    // What nearly every server and router in front of a station expects.
    EXPECT_TRUE(config.ftpPassive);
    EXPECT_TRUE(config.ftpCreateDirs);
    EXPECT_TRUE(error.isEmpty());
}

TEST(StationConfig, RoundTripsEveryKey)
{
    QTemporaryDir dir;
    StationConfig config;
    config.ftpTls = true;
    config.ftpTlsInsecure = true;
    // A path containing a blank checks that such values come back whole.
    config.ftpCaFile = QStringLiteral("/etc/ssl/station ca.pem");
    config.publishByRename = false;
    config.ftpPassive = false;
    config.ftpCreateDirs = false;
    QString error;
    // The changed fields are all set away from their defaults, so a key that is not written or not
    // read back fails the comparison.
    ASSERT_TRUE(config.write(dir.path(), &error)) << error.toStdString();
    EXPECT_EQ(StationConfig::read(dir.path()), config);
}

// A value that is no flag keeps its default and is named; the other keys
// are still read.
TEST(StationConfig, AHandEditThatIsNoFlagKeepsTheDefault)
{
    QTemporaryDir dir;
    // The file is split into [sections], and keys are named section/key, as the expected error
    // text shows.
    ASSERT_TRUE(
        writeText(dir.filePath(StationConfig::FileName),
                  "[upload]\nftp_tls=yes\npublish_by_rename=perhaps\nftp_ca_file=/a.pem\n"));
    QString error;
    const StationConfig config = StationConfig::read(dir.path(), &error);
    EXPECT_TRUE(config.ftpTls);
    // publish_by_rename keeps its default of true, and the key after it is still read.
    EXPECT_TRUE(config.publishByRename);
    EXPECT_EQ(config.ftpCaFile, QStringLiteral("/a.pem"));
    EXPECT_TRUE(error.contains(
        QStringLiteral("upload/publish_by_rename: \"perhaps\" is not true or false")))
        << error.toStdString();
}

TEST(StationConfig, SetValueTakesTheUsualFlagWords)
{
    // Words are matched regardless of case and surrounding blanks; any other number, or nothing,
    // is refused with an error.
    const struct
    {
        const char* text;
        bool accepted;
        bool value;
    } cases[] = {{"1", true, true},    {"true", true, true}, {" ON ", true, true},
                 {"yes", true, true},  {"0", true, false},   {"False", true, false},
                 {"off", true, false}, {"no", true, false},  {"2", false, false},
                 {"", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        StationConfig config;
        // Starts from the opposite value so that an accepted word visibly changes the flag.
        config.ftpTls = !c.value;
        QString error;
        EXPECT_EQ(
            config.setValue(QStringLiteral("upload/ftp_tls"), QString::fromUtf8(c.text), &error),
            c.accepted);
        if (c.accepted)
            EXPECT_EQ(config.ftpTls, c.value);
        else
            EXPECT_FALSE(error.isEmpty());
    }
    StationConfig config;
    QString error;
    // A misspelt key is refused, not added.
    EXPECT_FALSE(config.setValue(QStringLiteral("upload/ftp_tsl"), QStringLiteral("1"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no such key")));
}

TEST(StationConfig, AnUnwritableDirectoryIsAnError)
{
    QString error;
    // A directory that does not exist under /proc cannot be written into, so write must fail with
    // a reason.
    EXPECT_FALSE(StationConfig().write(QStringLiteral("/proc/no-such-dir"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

namespace {

// Numbers within their ranges, texts with a form of their own, and what a
// hand writes into the file without quotes.
TEST(StationConfig, NumbersAndCheckedTextsKeepTheirRanges)
{
    // The cases set these bounds. idle_view_minutes accepts 0 and 1440 but not -1, and keep_days
    // refuses 0. idle_view needs exactly three integers and refuses 11 first or -1 last. Latitude
    // refuses 91 but accepts an empty text.
    const struct
    {
        const char* key;
        const char* text;
        bool accepted;
    } cases[] = {
        {"remote/idle_view_minutes", "0", true},   {"remote/idle_view_minutes", "1440", true},
        {"remote/idle_view_minutes", "-1", false}, {"remote/idle_view_minutes", "ten", false},
        {"archive/keep_days", "0", false},         {"archive/keep_days", "14", true},
        {"archive/thumbnail_width", "8", false},   {"archive/timelapse_fps", "61", false},
        {"remote/idle_view", "3,-2,5", true},      {"remote/idle_view", "11,0,0", false},
        {"remote/idle_view", "0,0,-1", false},     {"remote/idle_view", "1,2", false},
        {"schedule/latitude", "35.68", true},      {"schedule/latitude", "91", false},
        {"schedule/longitude", "-139.7", true},    {"schedule/longitude", "east", false},
        {"schedule/latitude", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        StationConfig config;
        // A copy kept to show that a refused value changes nothing.
        const StationConfig before = config;
        QString error;
        EXPECT_EQ(config.setValue(QString::fromLatin1(c.key), QString::fromLatin1(c.text), &error),
                  c.accepted);
        if (c.accepted)
            EXPECT_EQ(config.value(QString::fromLatin1(c.key)), QString::fromLatin1(c.text));
        else
            EXPECT_EQ(config, before) << "a refused value leaves the setting";
        // The error text is set exactly when the value is refused.
        EXPECT_EQ(error.isEmpty(), c.accepted) << error.toStdString();
    }
}

TEST(StationConfig, HandWrittenListsAndRulesReadWhole)
{
    QTemporaryDir dir;
    // Covers a comment line starting with ";", a quoted value with backslash-escaped quotes, and
    // unquoted values with blanks, commas and semicolons. It also covers a section the station has
    // no keys for.
    ASSERT_TRUE(writeText(dir.filePath(StationConfig::FileName),
                          "[remote]\nidle_view=4,-3,2\nidle_view_minutes=15\n"
                          "[schedule]\nweekly=Mon-Fri 08:00-18:00; Sat 10:00-16:00\n"
                          "days_off=12/31-1/3, 2027-05-05\n"
                          "; a remark\n[upload]\nftp_ca_file=\"/etc/a \\\"b\\\".pem\"\n"
                          "[alert]\ncommand=/usr/local/bin/notify --to owner\n"
                          "[later]\nkey=a newer station's\n"));
    QString error;
    const StationConfig config = StationConfig::read(dir.path(), &error);
    // None of this text, the unknown [later] section included, counts as an error.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(config.idleView, QStringLiteral("4,-3,2"));
    EXPECT_EQ(config.idleViewMinutes, 15);
    EXPECT_EQ(config.scheduleWeekly, QStringLiteral("Mon-Fri 08:00-18:00; Sat 10:00-16:00"));
    EXPECT_EQ(config.scheduleDaysOff, QStringLiteral("12/31-1/3, 2027-05-05"));
    EXPECT_EQ(config.ftpCaFile, QStringLiteral("/etc/a \"b\".pem"));
    EXPECT_EQ(config.alertCommand, QStringLiteral("/usr/local/bin/notify --to owner"));
    StationConfig::View view;
    // idle_view splits into pan, tilt and zoom, in that order.
    ASSERT_TRUE(StationConfig::parseView(config.idleView, &view));
    EXPECT_EQ(view.pan, 4);
    EXPECT_EQ(view.tilt, -3);
    EXPECT_EQ(view.zoom, 2);
    // Written back by the station, the same values read the same.
    ASSERT_TRUE(config.write(dir.path(), &error));
    const StationConfig reread = StationConfig::read(dir.path());
    // Every known key must compare equal after the rewrite, not just the ones read above.
    for (const QString& key : StationConfig::keys())
        EXPECT_EQ(reread.value(key), config.value(key)) << key.toStdString();
    QFile file(dir.filePath(StationConfig::FileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The unknown key survives the rewrite, now written with its value in quotes.
    EXPECT_TRUE(file.readAll().contains("[later]\nkey=\"a newer station's\""))
        << "a key the station does not know stays";
}

} // namespace

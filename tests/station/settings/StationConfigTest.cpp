// halvex3.conf: defaults without the file, a round trip, and what a hand
// edit may get wrong.
#include "station/settings/StationConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

TEST(StationConfig, NoFileMeansTheDefaults)
{
    QTemporaryDir dir;
    QString error;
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
    config.ftpCaFile = QStringLiteral("/etc/ssl/station ca.pem");
    config.publishByRename = false;
    config.ftpPassive = false;
    config.ftpCreateDirs = false;
    QString error;
    ASSERT_TRUE(config.write(dir.path(), &error)) << error.toStdString();
    EXPECT_EQ(StationConfig::read(dir.path()), config);
}

// A value that is no flag keeps its default and is named; the other keys
// are still read.
TEST(StationConfig, AHandEditThatIsNoFlagKeepsTheDefault)
{
    QTemporaryDir dir;
    ASSERT_TRUE(
        writeText(dir.filePath(StationConfig::FileName),
                  "[upload]\nftp_tls=yes\npublish_by_rename=perhaps\nftp_ca_file=/a.pem\n"));
    QString error;
    const StationConfig config = StationConfig::read(dir.path(), &error);
    EXPECT_TRUE(config.ftpTls);
    EXPECT_TRUE(config.publishByRename);
    EXPECT_EQ(config.ftpCaFile, QStringLiteral("/a.pem"));
    EXPECT_TRUE(error.contains(
        QStringLiteral("upload/publish_by_rename: \"perhaps\" is not true or false")))
        << error.toStdString();
}

TEST(StationConfig, SetValueTakesTheUsualFlagWords)
{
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
    EXPECT_FALSE(config.setValue(QStringLiteral("upload/ftp_tsl"), QStringLiteral("1"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no such key")));
}

TEST(StationConfig, AnUnwritableDirectoryIsAnError)
{
    QString error;
    EXPECT_FALSE(StationConfig().write(QStringLiteral("/proc/no-such-dir"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

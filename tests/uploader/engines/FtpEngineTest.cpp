// The FTP engine's rules that need no socket: PASV replies, the AscExt
// table and the levels of a remote directory. Its uploads against a server
// are in FtpUploadTest and FtpCreateDirsTest.
#include "uploader/engines/FtpEngine.h"

#include <gtest/gtest.h>

namespace {

TEST(FtpEngineTest, PassiveReply)
{
    const auto ok = FtpEngine::parsePassiveReply("227 Entering Passive Mode (127,0,0,1,4,1).\r\n");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->address, 0x7f000001u);
    EXPECT_EQ(ok->port, 4 * 256 + 1);

    for (const QByteArray& bad :
         {QByteArray("227 no numbers"), QByteArray("227 (127,0,0,1,300,1)"),
          QByteArray("227 (127,0,0,1,4)"), QByteArray("227 (256,0,0,1,4,1)"),
          QByteArray("227 (1,2,3,4,0,0)")})
        EXPECT_FALSE(FtpEngine::parsePassiveReply(bad).has_value()) << bad.constData();
}

TEST(FtpEngineTest, AsciiExtensions)
{
    const auto table = FtpEngine::asciiExtensions("txt;HTM;;" + QByteArray(40, 'e'));
    EXPECT_TRUE(FtpEngine::isAscii(table, "a.TXT"));
    EXPECT_TRUE(FtpEngine::isAscii(table, "b.htm"));
    EXPECT_FALSE(FtpEngine::isAscii(table, "c.jpg"));
    EXPECT_FALSE(FtpEngine::isAscii(table, "txt"));
    EXPECT_TRUE(FtpEngine::isAscii(table, "x." + QByteArray(31, 'e')));

    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += "e" + QByteArray::number(i) + ";";
    const auto capped = FtpEngine::asciiExtensions(many);
    EXPECT_EQ(capped.size(), 32);
    EXPECT_FALSE(FtpEngine::isAscii(capped, "x.e35"));
}

TEST(FtpEngineTest, DirectoryLevels)
{
    struct Case
    {
        const char* name;
        QByteArray directory;
        QByteArrayList levels;
    };
    const Case cases[] = {
        {"none", "", {}},
        {"one", "live", {"live"}},
        {"two", "a/b", {"a", "a/b"}},
        {"trailingSlash", "a/b/", {"a", "a/b"}},
        {"doubledSlash", "a//b", {"a", "a//b"}},
        {"fromTheRoot", "/srv/live", {"/srv", "/srv/live"}},
        {"rootOnly", "/", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FtpEngine::directoryLevels(c.directory), c.levels) << c.name;
}

} // namespace

// The FTP engine's protocol pieces that need no socket: target parsing, the
// reply reader's line rules, the proxy dialogues, PASV replies, AscExt.
#include "uploader/engines/FtpEngine.h"
#include "uploader/engines/FtpProxyLogin.h"
#include "uploader/engines/FtpReply.h"
#include "uploader/engines/FtpTarget.h"

#include <gtest/gtest.h>

namespace {

struct TargetCase
{
    const char* name;
    QByteArray url;
    QByteArray auth;
    bool valid;
    QByteArray user, password, host;
    int port, timeout;
    QByteArray directory;
};

class FtpTargetTest : public ::testing::TestWithParam<TargetCase>
{};

TEST_P(FtpTargetTest, Parses)
{
    const TargetCase& c = GetParam();
    const auto target = FtpTarget::parse(c.url, c.auth, 120);
    ASSERT_EQ(target.has_value(), c.valid);
    if (!c.valid)
        return;
    EXPECT_EQ(target->user, c.user);
    EXPECT_EQ(target->password, c.password);
    EXPECT_EQ(target->host, c.host);
    EXPECT_EQ(target->port, c.port);
    EXPECT_EQ(target->timeoutSeconds, c.timeout);
    EXPECT_EQ(target->directory, c.directory);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, FtpTargetTest,
    ::testing::Values(
        TargetCase{"anonymous", "ftp://host", "", true, "anonymous", "", "host", 21, 120, ""},
        TargetCase{"auth", "ftp://host/dir", "me:pw", true, "me", "pw", "host", 21, 120, "dir"},
        TargetCase{"urlLoginWinsOverAuth", "ftp://u:p@host", "me:pw", true, "u", "p", "host", 21,
                   120, ""},
        TargetCase{"portTimeoutDeepDir", "ftp://u@h:2121:30/a/b", "", true, "u", "", "h", 2121, 30,
                   "a/b"},
        TargetCase{"stationBlankBeforeColon", "ftp://id :pwd@h/www", "", true, "id", "pwd", "h", 21,
                   120, "www"},
        TargetCase{"authWithBlanks", "FTP://h", " id : pwd ", true, "id", "pwd", "h", 21, 120, ""},
        TargetCase{"passwordWithAt", "ftp://u:p@x@h", "", true, "u", "p@x", "h", 21, 120, ""},
        TargetCase{"emptyHost", "ftp:///dir", "", false, "", "", "", 0, 0, ""},
        TargetCase{"portNotNumber", "ftp://h:abc/", "", false, "", "", "", 0, 0, ""},
        TargetCase{"portTooLarge", "ftp://h:70000/", "", false, "", "", "", 0, 0, ""},
        TargetCase{"lineBreakInPassword", "ftp://u:p\r\nDELE x@h/", "", false, "", "", "", 0, 0,
                   ""},
        TargetCase{"lineBreakInDirectory", "ftp://h/a\nb", "", false, "", "", "", 0, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FtpReplyTest, SingleLine)
{
    FtpReply reply;
    reply.begin();
    EXPECT_FALSE(reply.addLine("220 ready", false));
    EXPECT_EQ(reply.code(), 220);
    EXPECT_EQ(reply.replyClass(), 2);
    EXPECT_EQ(reply.text(), QByteArray("220 ready\r\n"));
}

TEST(FtpReplyTest, MultiLineEndsAtSameCodeWithBlank)
{
    FtpReply reply;
    reply.begin();
    EXPECT_TRUE(reply.addLine("220-Welcome", false));
    EXPECT_TRUE(reply.addLine("230 another code inside", false));
    EXPECT_TRUE(reply.addLine("plain text", false));
    EXPECT_TRUE(reply.addLine("220-more", false));
    EXPECT_FALSE(reply.addLine("220 done", false));
    EXPECT_EQ(reply.code(), 220);
    EXPECT_EQ(reply.lineCount(), 5);
    EXPECT_EQ(reply.firstLine(), QByteArray("220-Welcome"));
}

TEST(FtpReplyTest, InvalidCodesAndAbort)
{
    FtpReply reply;
    reply.begin();
    EXPECT_TRUE(reply.addLine("hello", false));
    EXPECT_TRUE(reply.addLine("999 out of range", false));
    EXPECT_FALSE(reply.addLine("331 need password", false));
    EXPECT_EQ(reply.code(), 331);

    reply.begin();
    EXPECT_TRUE(reply.addLine("226-part", false));
    EXPECT_FALSE(reply.addLine("226-still going", true));
    EXPECT_EQ(reply.code(), FtpReply::AbortCode);
    EXPECT_EQ(reply.replyClass(), 4);
}

TEST(FtpReplyTest, TextKeepsAtMostTheCapacity)
{
    FtpReply reply;
    reply.begin();
    const QByteArray longLine = "220-" + QByteArray(2000, 'x');
    EXPECT_TRUE(reply.addLine("220-short", false));
    EXPECT_TRUE(reply.addLine(longLine, false));
    EXPECT_FALSE(reply.addLine("220 end", false));
    EXPECT_EQ(reply.text(), QByteArray("220-short\r\n220 end\r\n"));
    EXPECT_LE(reply.text().size(), FtpReply::TextCapacity);
}

struct ProxyCase
{
    const char* name;
    QByteArray proxyFtp;
    QByteArray host;
    QStringList dialogue; // command argument [PASS password] final
};

class FtpProxyLoginTest : public ::testing::TestWithParam<ProxyCase>
{};

TEST_P(FtpProxyLoginTest, Dialogue)
{
    const ProxyCase& c = GetParam();
    const FtpProxyLogin login = FtpProxyLogin::parse(c.proxyFtp);
    EXPECT_EQ(login.host(), c.host);
    QStringList dialogue;
    for (const auto& step : login.steps("user", "pw", "target.example"))
        dialogue << QString::fromLatin1(step.command + ' ' + step.argument + " / " + step.password +
                                        (step.finalLogin ? " final" : ""));
    EXPECT_EQ(dialogue, c.dialogue);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FtpProxyLoginTest,
    ::testing::Values(
        ProxyCase{"hostOnly", "proxy", "proxy", {"USER user@target.example / pw final"}},
        ProxyCase{
            "command", "proxy SITE", "proxy", {"SITE target.example / ", "USER user / pw final"}},
        ProxyCase{"proxyLogin",
                  "proxy pu/pp",
                  "proxy",
                  {"USER pu / pp", "USER user@target.example / pw final"}},
        ProxyCase{"proxyLoginAndCommand",
                  "proxy pu/pp OPEN",
                  "proxy",
                  {"USER pu / pp", "OPEN target.example / ", "USER user / pw final"}}),
    [](const auto& info) { return std::string(info.param.name); });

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

} // namespace

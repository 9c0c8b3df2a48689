// Reading the upload target (login, host, port, time-out, directory) from
// the URL and Auth.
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

} // namespace

// The dialogues of a login through an FTP-level proxy.
#include "uploader/engines/FtpProxyLogin.h"

#include <gtest/gtest.h>

namespace {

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

} // namespace

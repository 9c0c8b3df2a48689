// The connection test's probe against pyftpdlib and the scripted server:
// which step fails, with which fault and reply, that the test file never
// stays behind, and that no server holds the probe past its budget.
#include "uploader/engines/FtpProbe.h"

#include "tests/support/ftp/FtpServerProcess.h"
#include "uploader/net/PollPump.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace {

using Fault = FtpProbe::Fault;
using StepId = FtpProbe::StepId;

QStringList stepNames(const FtpProbe::Result& result)
{
    QStringList names;
    for (const FtpProbe::Step& step : result.steps)
        names << step.name;
    return names;
}

class FtpProbeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(root()).mkpath(QStringLiteral("up")));
    }

    QString root() const { return m_dir.filePath(QStringLiteral("root")); }

    void startPyftpd()
    {
        ASSERT_TRUE(m_server.start(QStringLiteral("pyftpd_launcher.py"),
                                   {QStringLiteral("--root"), root(), QStringLiteral("--user"),
                                    QStringLiteral("user:Se-cret1"), QStringLiteral("--user"),
                                    QStringLiteral("reader:Se-cret1:elr"), QStringLiteral("--user"),
                                    QStringLiteral("norename:Se-cret1:elrwd")}))
            << m_server.error().toStdString();
    }

    void startScripted(const QString& scenario)
    {
        ASSERT_TRUE(m_server.start(QStringLiteral("scripted_ftpd.py"),
                                   {scenario, m_dir.filePath(QStringLiteral("transcript"))}))
            << m_server.error().toStdString();
    }

    FtpProbe::Server server(const QByteArray& user, const QByteArray& directory) const
    {
        return {"127.0.0.1", m_server.port(), 120, user, "Se-cret1", directory};
    }

    FtpProbe::Result probe(const FtpProbe::Server& server, const FtpProbe::Options& options = {})
    {
        FtpProbe probe(m_pump, server, options);
        return probe.run();
    }

    // Every file the probe may have left anywhere under the server's root.
    QStringList leftovers() const
    {
        QStringList found;
        for (const QString& folder : {QString(), QStringLiteral("up")}) {
            found += QDir(root() + QLatin1Char('/') + folder)
                         .entryList({QStringLiteral(".halvex-test-*")}, QDir::Files | QDir::Hidden);
        }
        return found;
    }

    QTemporaryDir m_dir;
    FtpServerProcess m_server;
    PollPump m_pump;
};

struct ModeCase
{
    const char* name;
    bool passive;
    const char* dataCommand;
};

void PrintTo(const ModeCase& c, std::ostream* out)
{
    *out << c.name;
}

class FtpProbeModeTest : public FtpProbeTest, public ::testing::WithParamInterface<ModeCase>
{};

TEST_P(FtpProbeModeTest, EveryStepPassesAndNothingStaysBehind)
{
    startPyftpd();
    FtpProbe::Options options;
    options.passive = GetParam().passive;
    const FtpProbe::Result result = probe(server("user", "up"), options);

    ASSERT_TRUE(result.passed()) << result.transcript.join('\n').toStdString();
    EXPECT_EQ(stepNames(result), QStringList({"resolve", "connect", "login", "directory", "store",
                                              "rename", "delete", "quit"}));
    EXPECT_TRUE(result.steps[1].detail.startsWith(QStringLiteral("220 ")));
    EXPECT_TRUE(result.steps[4].detail.startsWith(QStringLiteral("226 ")));
    EXPECT_TRUE(result.transcript.contains("> PASS ******"));
    bool dataCommandSent = false;
    for (const QByteArray& line : result.transcript) {
        EXPECT_FALSE(line.contains("Se-cret1")) << line.toStdString();
        dataCommandSent =
            dataCommandSent || line.startsWith(QByteArray("> ") + GetParam().dataCommand);
    }
    EXPECT_TRUE(dataCommandSent);
    EXPECT_EQ(leftovers(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpProbeModeTest,
                         ::testing::Values(ModeCase{"passive", true, "PASV"},
                                           ModeCase{"active", false, "PORT"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase
{
    const char* name;
    QByteArray user;
    QByteArray password;
    QByteArray directory;
    bool createDirs;
    StepId failedStep;
    Fault fault;
    const char* detailStart;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class FtpProbeFailureTest : public FtpProbeTest, public ::testing::WithParamInterface<FailureCase>
{};

// The probe stops at the step that fails; a file it stored before is deleted
// all the same.
TEST_P(FtpProbeFailureTest, StopsAtTheFailingStepWithItsReply)
{
    const FailureCase& c = GetParam();
    startPyftpd();
    FtpProbe::Options options;
    options.createDirs = c.createDirs;
    FtpProbe::Server target = server(c.user, c.directory);
    target.password = c.password;
    const FtpProbe::Result result = probe(target, options);

    const FtpProbe::Step* failed = result.failure();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->id, c.failedStep) << failed->name.toStdString();
    EXPECT_EQ(failed->fault, c.fault) << failed->detail.toStdString();
    EXPECT_TRUE(failed->detail.startsWith(QLatin1String(c.detailStart)))
        << failed->detail.toStdString();
    EXPECT_EQ(failed, &result.steps.last()) << "nothing runs after a failed step";
    EXPECT_EQ(leftovers(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Pyftpd, FtpProbeFailureTest,
    ::testing::Values(FailureCase{"WrongPassword", "user", "not-it", "up", false, StepId::Login,
                                  Fault::LoginRefused, "530 "},
                      FailureCase{"MissingFolder", "user", "Se-cret1", "nothere", false,
                                  StepId::Directory, Fault::FolderMissing, "550 "},
                      FailureCase{"FolderTheAccountCannotMake", "reader", "Se-cret1", "up/new",
                                  true, StepId::Directory, Fault::FolderNotCreated, "550 "},
                      FailureCase{"ReadOnlyAccount", "reader", "Se-cret1", "up", false,
                                  StepId::Store, Fault::StoreRefused, "550 "},
                      FailureCase{"RenameNotAllowed", "norename", "Se-cret1", "up", false,
                                  StepId::Rename, Fault::RenameRefused, "550 "}),
    [](const auto& info) { return std::string(info.param.name); });

// Each missing level is made where the walk has got to, as uploads do.
TEST_F(FtpProbeTest, CreatesEveryMissingLevelWhenAllowed)
{
    startPyftpd();
    FtpProbe::Options options;
    options.createDirs = true;
    const FtpProbe::Result result = probe(server("user", "up/a/b"), options);
    ASSERT_TRUE(result.passed()) << result.transcript.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/up/a/b")).isDir());
    EXPECT_TRUE(result.transcript.contains("> MKD a"));
    EXPECT_TRUE(result.transcript.contains("> MKD b"));
    EXPECT_FALSE(result.transcript.contains("> MKD up")) << "a level that exists is entered";
}

TEST_F(FtpProbeTest, StoreRefusedBeforeAnyDataIsTheStoresFault)
{
    startScripted(QStringLiteral("refuse_stor"));
    const FtpProbe::Result result = probe(server("user", {}));
    ASSERT_NE(result.failure(), nullptr);
    EXPECT_EQ(result.failure()->id, StepId::Store);
    EXPECT_EQ(result.failure()->fault, Fault::StoreRefused);
    EXPECT_EQ(result.failure()->detail, QStringLiteral("553 Could not create file."));
}

struct SilenceCase
{
    const char* name;
    int serverTimeoutSeconds;
    qint64 atLeastMs;
    qint64 atMostMs;
};

void PrintTo(const SilenceCase& c, std::ostream* out)
{
    *out << c.name;
}

class FtpProbeSilenceTest : public FtpProbeTest, public ::testing::WithParamInterface<SilenceCase>
{};

// A server that accepts and never greets holds the probe for the server
// field's time-out, and never longer than the probe's own budget.
TEST_P(FtpProbeSilenceTest, ASilentServerEndsWithinTheBound)
{
    startScripted(QStringLiteral("no_greeting"));
    FtpProbe::Server target = server("user", {});
    target.timeoutSeconds = GetParam().serverTimeoutSeconds;
    QElapsedTimer timer;
    timer.start();
    const FtpProbe::Result result = probe(target);
    const qint64 elapsed = timer.elapsed();

    ASSERT_NE(result.failure(), nullptr);
    EXPECT_EQ(result.failure()->id, StepId::Connect);
    EXPECT_EQ(result.failure()->fault, Fault::NoAnswer);
    EXPECT_GE(elapsed, GetParam().atLeastMs);
    EXPECT_LE(elapsed, GetParam().atMostMs);
}

INSTANTIATE_TEST_SUITE_P(Bounds, FtpProbeSilenceTest,
                         ::testing::Values(SilenceCase{"ServerFieldTimeout", 2, 1900, 4000},
                                           SilenceCase{"ProbeBudget", 120,
                                                       FtpProbe::BudgetMs - 1500,
                                                       FtpProbe::BudgetMs + 500}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UrlCase
{
    const char* name;
    QByteArray url;
    bool readable;
    FtpProbe::Server expected;
};

void PrintTo(const UrlCase& c, std::ostream* out)
{
    *out << c.name;
}

class FtpProbeUrlTest : public ::testing::TestWithParam<UrlCase>
{};

TEST_P(FtpProbeUrlTest, ReadsTheStationsTargetWithTheUploadersParser)
{
    const auto server = FtpProbe::serverFromUrl(GetParam().url);
    ASSERT_EQ(server.has_value(), GetParam().readable);
    if (!server)
        return;
    const FtpProbe::Server& expected = GetParam().expected;
    EXPECT_EQ(server->host, expected.host);
    EXPECT_EQ(server->port, expected.port);
    EXPECT_EQ(server->timeoutSeconds, expected.timeoutSeconds);
    EXPECT_EQ(server->user, expected.user);
    EXPECT_EQ(server->password, expected.password);
    EXPECT_EQ(server->directory, expected.directory);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FtpProbeUrlTest,
    ::testing::Values(UrlCase{"StationForm",
                              "ftp://cam :pw@ftp.example.jp:2121:20/halvex2",
                              true,
                              {"ftp.example.jp", 2121, 20, "cam", "pw", "halvex2"}},
                      UrlCase{"NoDirectory",
                              "ftp://cam :pw@ftp.example.jp/",
                              true,
                              {"ftp.example.jp", 21, 120, "cam", "pw", ""}},
                      UrlCase{"PasswordWithAt",
                              "ftp://cam :p@ss@host/a/b",
                              true,
                              {"host", 21, 120, "cam", "p@ss", "a/b"}},
                      UrlCase{"LineBreakInPassword", "ftp://cam :pw\r\nDELE x@host/", false, {}},
                      UrlCase{"PortNotANumber", "ftp://cam :pw@host:ftp/", false, {}},
                      UrlCase{"NoHost", "ftp://cam :pw@/dir", false, {}},
                      UrlCase{"OtherScheme", "http://host/", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// halvex-settings test-upload as an owner runs it: set.txt and halvex3.conf
// written with the settings API, the tool run against real servers set up
// wrongly in one way each, and the step it names with the sentence it gives.
#include "station/settings/SettingsStore.h"
#include "station/settings/StationConfig.h"
#include "tests/support/ToolRun.h"
#include "tests/support/ftp/FtpServerProcess.h"
#include "tests/support/ftp/VsftpdServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// No output line may ever hold one of these.
const QString kPassword = QStringLiteral("Pw-7431x");
const QString kWrongPassword = QStringLiteral("Wr0ng-9911");

enum class Peer
{
    Nobody,       // a port nothing listens on
    Pyftpd,       // pyftpdlib: user/kPassword, reader (read-only), norename
    VsftpdTls,    // vsftpd requiring TLS, certificate for "localhost" only
    VsftpdPlain,  // vsftpd without TLS
    VsftpdNoPort, // vsftpd without TLS that refuses PORT
    Silent,       // accepts and never says a word
};

struct UploadSetup
{
    const char* name;
    Peer peer;
    const char* host;
    const char* user;
    QString password;
    const char* directory;
    // halvex3.conf
    bool tls = false;
    bool caFile = false;
    bool passive = true;
    bool createDirs = false;
    // What the tool says: the failed step ("" when it passes) and a part of
    // the sentence.
    const char* failedStep = "";
    const char* sentence = "";
};

void PrintTo(const UploadSetup& setup, std::ostream* out)
{
    *out << setup.name;
}

class TestUploadCommandTest : public ::testing::TestWithParam<UploadSetup>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(QDir().mkpath(m_data));
        ASSERT_TRUE(QDir().mkpath(pyftpdRoot() + QStringLiteral("/up")));
    }

    QString pyftpdRoot() const { return m_temp.filePath(QStringLiteral("pyftpd")); }

    // Starts the peer; the port the station is to use.
    int startPeer(Peer peer)
    {
        switch (peer) {
        case Peer::Nobody: {
            QTcpServer probe;
            EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
            return probe.serverPort();
        }
        case Peer::Pyftpd:
            EXPECT_TRUE(m_server.start(
                QStringLiteral("pyftpd_launcher.py"),
                {QStringLiteral("--root"), pyftpdRoot(), QStringLiteral("--user"),
                 QStringLiteral("user:") + kPassword, QStringLiteral("--user"),
                 QStringLiteral("reader:") + kPassword + QStringLiteral(":elr"),
                 QStringLiteral("--user"),
                 QStringLiteral("norename:") + kPassword + QStringLiteral(":elrwd")}))
                << m_server.error().toStdString();
            return m_server.port();
        case Peer::Silent:
            EXPECT_TRUE(m_server.start(
                QStringLiteral("scripted_ftpd.py"),
                {QStringLiteral("no_greeting"), m_temp.filePath(QStringLiteral("transcript"))}))
                << m_server.error().toStdString();
            return m_server.port();
        case Peer::VsftpdTls:
        case Peer::VsftpdPlain:
        case Peer::VsftpdNoPort:
            EXPECT_TRUE(m_vsftpd.start({peer == Peer::VsftpdTls, peer != Peer::VsftpdNoPort, {}}))
                << m_vsftpd.error().toStdString();
            return m_vsftpd.port();
        }
        return 0;
    }

    void writeSettings(const UploadSetup& setup, int port)
    {
        UploadSettings upload;
        upload.ftp1_Addr = QStringLiteral("%1:%2").arg(QLatin1String(setup.host)).arg(port);
        upload.ftp1_id = QLatin1String(setup.user);
        upload.ftp1_pwd = setup.password;
        upload.Remote1_dir = QLatin1String(setup.directory);
        QString error;
        ASSERT_TRUE(SettingsStore(m_data).writeUpload(upload, &error)) << error.toStdString();

        StationConfig config;
        config.ftpTls = setup.tls;
        config.ftpCaFile = setup.caFile ? m_vsftpd.certificate() : QString();
        config.ftpPassive = setup.passive;
        config.ftpCreateDirs = setup.createDirs;
        ASSERT_TRUE(config.write(m_data, &error)) << error.toStdString();
    }

    ToolRun testUpload(qint64* elapsedMs = nullptr)
    {
        QElapsedTimer timer;
        timer.start();
        const ToolRun run =
            runTool(QStringLiteral(HALVEX_SETTINGS_TOOL),
                    {QStringLiteral("--data-dir"), m_data, QStringLiteral("test-upload")}, 60000);
        if (elapsedMs)
            *elapsedMs = timer.elapsed();
        return run;
    }

    QTemporaryDir m_temp;
    QString m_data = m_temp.filePath(QStringLiteral("station"));
    FtpServerProcess m_server;
    VsftpdServer m_vsftpd;
};

TEST_P(TestUploadCommandTest, NamesTheFailingStepAndWhatToFix)
{
    const UploadSetup& setup = GetParam();
    const int port = startPeer(setup.peer);
    ASSERT_GT(port, 0);
    writeSettings(setup, port);

    const ToolRun run = testUpload();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << run.err.toStdString();
    const QString verdict = lines.last();
    if (QLatin1String(setup.failedStep).isEmpty()) {
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
        EXPECT_EQ(verdict, QStringLiteral("ok"));
    } else {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(verdict.startsWith(
            QStringLiteral("failed at %1: ").arg(QLatin1String(setup.failedStep))))
            << run.out.toStdString();
        EXPECT_TRUE(verdict.contains(QLatin1String(setup.sentence))) << verdict.toStdString();
    }
    // Every step line: name, time, reply.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].split(QLatin1Char('\t')).size(), 3) << lines[i].toStdString();
    for (const QString& secret : {kPassword, kWrongPassword}) {
        EXPECT_FALSE(run.out.contains(secret)) << run.out.toStdString();
        EXPECT_FALSE(run.err.contains(secret)) << run.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Setups, TestUploadCommandTest,
    ::testing::Values(
        UploadSetup{"UnknownHost", Peer::Nobody, "halvex-nowhere.invalid", "user", kPassword, "/up",
                    false, false, true, false, "resolve", "check the server name"},
        UploadSetup{"ClosedPort", Peer::Nobody, "127.0.0.1", "user", kPassword, "/up", false, false,
                    true, false, "connect", "check the server name and port"},
        UploadSetup{"WrongPassword", Peer::Pyftpd, "127.0.0.1", "user", kWrongPassword, "/up",
                    false, false, true, false, "login", "check the user and password"},
        UploadSetup{"MissingFolder", Peer::Pyftpd, "127.0.0.1", "user", kPassword, "/nothere",
                    false, false, true, false, "directory", "does not exist on the server"},
        UploadSetup{"NoWritePermission", Peer::Pyftpd, "127.0.0.1", "reader", kPassword, "/up",
                    false, false, true, false, "store", "check the account's write permission"},
        UploadSetup{"TlsAskedOfAPlainServer", Peer::VsftpdPlain, "127.0.0.1", "anonymous",
                    kPassword, "/up", true, false, true, false, "tls",
                    "does not offer TLS: turn TLS off"},
        UploadSetup{"PlainLoginToATlsServer", Peer::VsftpdTls, "localhost", "anonymous", kPassword,
                    "/up", false, false, true, false, "login", "asks for TLS: turn TLS on"},
        UploadSetup{"CertificateOfAnotherName", Peer::VsftpdTls, "127.0.0.1", "anonymous",
                    kPassword, "/up", true, true, true, false, "tls",
                    "use the server name the certificate names"},
        UploadSetup{"UntrustedCertificate", Peer::VsftpdTls, "localhost", "anonymous", kPassword,
                    "/up", true, false, true, false, "tls", "give its CA file"},
        UploadSetup{"PortRefused", Peer::VsftpdNoPort, "127.0.0.1", "anonymous", kPassword, "/up",
                    false, false, false, false, "store", "turn passive mode on"},
        UploadSetup{"PassesOverTlsWithItsCaFile", Peer::VsftpdTls, "localhost", "anonymous",
                    kPassword, "/up", true, true, true, false},
        UploadSetup{"PassesOnPyftpd", Peer::Pyftpd, "127.0.0.1", "user", kPassword, "/up"},
        UploadSetup{"PassesMakingTheFolder", Peer::Pyftpd, "127.0.0.1", "user", kPassword,
                    "/new/sub", false, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

class TestUploadCommandDetailTest : public TestUploadCommandTest
{};

// The owner learns that the other mode would work, and the test file is gone.
TEST_F(TestUploadCommandDetailTest, PortRefusedShowsThePassiveTryAndLeavesNothing)
{
    const UploadSetup setup{
        "PortRefused", Peer::VsftpdNoPort, "127.0.0.1", "anonymous", kPassword, "/up", false, false,
        false};
    writeSettings(setup, startPeer(setup.peer));
    const ToolRun run = testUpload();
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("\nstore\t\\d+ ms\tPORT: 5"))))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(
        QRegularExpression(QStringLiteral("\nstore \\(passive\\)\t\\d+ ms\t226 "))))
        << run.out.toStdString();
    EXPECT_EQ(QDir(m_vsftpd.root() + QStringLiteral("/up"))
                  .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// Whatever the server field allows, the test as a whole ends within 15 s.
TEST_F(TestUploadCommandDetailTest, ASilentServerHoldsTheTestAtMostFifteenSeconds)
{
    const UploadSetup setup{"SilentServer", Peer::Silent, "127.0.0.1", "user", kPassword, "/up"};
    writeSettings(setup, startPeer(setup.peer));
    qint64 elapsedMs = 0;
    const ToolRun run = testUpload(&elapsedMs);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("failed at connect: The server does not answer")))
        << run.out.toStdString();
    qint64 stepsMs = 0;
    for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 3)
            stepsMs += fields[1].chopped(3).toLongLong();
    }
    EXPECT_LE(stepsMs, 15000) << run.out.toStdString();
    // The program's own start and end on top, under the sanitizers.
    EXPECT_LT(elapsedMs, 17000);
}

} // namespace

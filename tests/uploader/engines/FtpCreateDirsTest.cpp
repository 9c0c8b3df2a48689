// A remote directory that is missing, made on demand, against pyftpdlib and
// Debian's vsftpd (plain and with TLS), and the refusals that must reach the
// user: the server's reason for not making it, and the old failure when the
// setting is off.
#include "tests/support/TestFiles.h"
#include "tests/support/ftp/FtpServerProcess.h"
#include "tests/support/ftp/VsftpdServer.h"
#include "uploader/control/TovrasendCore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

enum class Peer
{
    Pyftpd,
    Vsftpd,
    VsftpdTls,
};

struct CreateDirsCase
{
    const char* name = nullptr;
    Peer peer = Peer::Pyftpd;
    QString directory{};
    bool createDirs = true;
    bool rename = false;
    bool passive = false;
    QString login{}; // pyftpdlib: "user:password@", anonymous when empty
    QString vsftpdConfig{};
    long result = 0;
    QStringList made{}; // the levels logged as made, in order
    QString shown{};    // the progress line must hold it after a failure
    QString notShown{}; // and must not hold this
};

void PrintTo(const CreateDirsCase& c, std::ostream* out)
{
    *out << c.name;
}

class FtpCreateDirsTest : public ::testing::TestWithParam<CreateDirsCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_local.isValid());
        ASSERT_TRUE(m_pyftpdRoot.isValid());
        QObject::connect(&m_control, &TovrasendCore::OnLog,
                         [this](const QString& line) { m_commands << line.mid(21); });
        m_file = m_local.filePath(QStringLiteral("live.jpg"));
        m_bytes = randomBytes(100 * 1024 + 3);
        ASSERT_TRUE(writeFile(m_file, m_bytes));
        m_control.setFilePath(m_file);
    }

    // Starts the case's server; m_server is the URL up to the directory,
    // m_serverRoot where the server keeps what the URL names.
    void startPeer(const CreateDirsCase& c)
    {
        if (c.peer == Peer::Pyftpd) {
            ASSERT_TRUE(m_pyftpd.start(QStringLiteral("pyftpd_launcher.py"),
                                       {QStringLiteral("--root"), m_pyftpdRoot.path(),
                                        QStringLiteral("--user"), QStringLiteral("reader:pw:elr"),
                                        QStringLiteral("--anonymous"), QStringLiteral("elradfmw")}))
                << m_pyftpd.error().toStdString();
            m_server = QStringLiteral("ftp://") + c.login +
                       QStringLiteral("127.0.0.1:%1/").arg(m_pyftpd.port());
            m_serverRoot = m_pyftpdRoot.path();
            return;
        }
        VsftpdServer::Options options;
        options.tls = c.peer == Peer::VsftpdTls;
        options.extraConfig = c.vsftpdConfig;
        ASSERT_TRUE(m_vsftpd.start(options)) << m_vsftpd.error().toStdString();
        m_control.setTlsRequired(options.tls);
        m_control.setTlsCaFile(options.tls ? m_vsftpd.certificate() : QString());
        m_server = QStringLiteral("ftp://localhost:%1/").arg(m_vsftpd.port());
        m_serverRoot = m_vsftpd.root();
    }

    QStringList commandsStartingWith(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : m_commands) {
            if (line.startsWith(prefix))
                found << line;
        }
        return found;
    }

    QTemporaryDir m_local;
    QTemporaryDir m_pyftpdRoot;
    FtpServerProcess m_pyftpd;
    VsftpdServer m_vsftpd;
    TovrasendCore m_control;
    QStringList m_commands;
    QString m_file;
    QByteArray m_bytes;
    QString m_server;
    QString m_serverRoot;
};

TEST_P(FtpCreateDirsTest, Upload)
{
    const CreateDirsCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startPeer(c));
    m_control.setCreateDirs(c.createDirs);
    m_control.setPublishByRename(c.rename);
    m_control.setPassive(c.passive ? 1 : 0);
    m_control.setURL(m_server + c.directory);

    QElapsedTimer clock;
    clock.start();
    m_control.Start();
    EXPECT_LT(clock.elapsed(), 20000);
    ASSERT_EQ(m_control.Result(), c.result) << m_control.statusLine().toStdString() << "  "
                                            << m_control.progressLine().toStdString() << "\n"
                                            << m_commands.join('\n').toStdString();

    QStringList made;
    for (const QString& line : commandsStartingWith(QStringLiteral("Made the remote folder ")))
        made << line.mid(23).chopped(1);
    EXPECT_EQ(made, c.made);
    // One store more after the directory was made, whatever came of it.
    EXPECT_EQ(commandsStartingWith(QStringLiteral("STOR ")).size(), c.createDirs ? 2 : 1)
        << m_commands.join('\n').toStdString();
    if (!c.createDirs) {
        EXPECT_TRUE(commandsStartingWith(QStringLiteral("MKD")).isEmpty());
    }

    if (c.result != 0) {
        EXPECT_TRUE(m_control.progressLine().contains(c.shown))
            << m_control.progressLine().toStdString();
        if (!c.notShown.isEmpty()) {
            EXPECT_FALSE(m_control.progressLine().contains(c.notShown))
                << m_control.progressLine().toStdString();
        }
        EXPECT_FALSE(QFile::exists(m_serverRoot + QLatin1Char('/') + c.directory +
                                   QStringLiteral("/live.jpg")));
        return;
    }
    const QString stored = m_serverRoot + QLatin1Char('/') + c.directory;
    EXPECT_EQ(readFile(stored + QStringLiteral("/live.jpg")), m_bytes);
    EXPECT_EQ(QDir(stored).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("live.jpg")});

    // The directory is there now: the next period's upload stores at once.
    m_commands.clear();
    m_control.Start();
    ASSERT_EQ(m_control.Result(), 0) << m_control.progressLine().toStdString();
    EXPECT_TRUE(commandsStartingWith(QStringLiteral("MKD")).isEmpty())
        << m_commands.join('\n').toStdString();
    EXPECT_EQ(commandsStartingWith(QStringLiteral("STOR")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpCreateDirsTest,
    ::testing::Values(
        CreateDirsCase{.name = "pyftpdTwoLevelsMade",
                       .directory = QStringLiteral("new/deeper"),
                       .made = {QStringLiteral("new"), QStringLiteral("new/deeper")}},
        CreateDirsCase{.name = "pyftpdTwoLevelsMadePassiveRenamed",
                       .directory = QStringLiteral("new/deeper"),
                       .rename = true,
                       .passive = true,
                       .made = {QStringLiteral("new"), QStringLiteral("new/deeper")}},
        // The existing "up" is refused as it exists; the levels below it are made.
        CreateDirsCase{.name = "vsftpdBelowAnExistingLevel",
                       .peer = Peer::Vsftpd,
                       .directory = QStringLiteral("up/new/deeper"),
                       .made = {QStringLiteral("up/new"), QStringLiteral("up/new/deeper")}},
        CreateDirsCase{.name = "vsftpdTlsPassiveRenamed",
                       .peer = Peer::VsftpdTls,
                       .directory = QStringLiteral("up/new/deeper"),
                       .rename = true,
                       .passive = true,
                       .made = {QStringLiteral("up/new"), QStringLiteral("up/new/deeper")}},
        // The store's own "553 Could not create file." says nothing of why.
        CreateDirsCase{.name = "vsftpdRefusesMkd",
                       .peer = Peer::Vsftpd,
                       .directory = QStringLiteral("up/new/deeper"),
                       .vsftpdConfig = QStringLiteral("anon_mkdir_write_enable=NO\n"),
                       .result = -4,
                       .shown = QStringLiteral("550 Permission denied."),
                       .notShown = QStringLiteral("553")},
        CreateDirsCase{.name = "pyftpdUserMayNotMakeDirectories",
                       .directory = QStringLiteral("new/deeper"),
                       .login = QStringLiteral("reader:pw@"),
                       .result = -4,
                       .shown = QStringLiteral("550 Not enough privileges.")},
        CreateDirsCase{.name = "pyftpdOff",
                       .directory = QStringLiteral("new/deeper"),
                       .createDirs = false,
                       .result = -4,
                       .shown = QStringLiteral("550 No such file or directory.")},
        CreateDirsCase{.name = "vsftpdOffRenamed",
                       .peer = Peer::Vsftpd,
                       .directory = QStringLiteral("up/new"),
                       .createDirs = false,
                       .rename = true,
                       .result = -4,
                       .shown = QStringLiteral("553 Could not create file.")}),
    [](const auto& info) { return std::string(info.param.name); });

// Into the login folder there is nothing to make: a refused store fails as
// it always did, without a command more.
TEST(FtpCreateDirsRefusal, LoginFolderIsNeverMade)
{
    QTemporaryDir root;
    QTemporaryDir local;
    FtpServerProcess pyftpd;
    ASSERT_TRUE(pyftpd.start(QStringLiteral("pyftpd_launcher.py"),
                             {QStringLiteral("--root"), root.path(), QStringLiteral("--user"),
                              QStringLiteral("reader:pw:elr")}))
        << pyftpd.error().toStdString();
    const QString file = local.filePath(QStringLiteral("point.txt"));
    ASSERT_TRUE(writeFile(file, "here\r\n"));
    TovrasendCore control;
    QStringList log;
    QObject::connect(&control, &TovrasendCore::OnLog,
                     [&log](const QString& line) { log << line.mid(21); });
    control.setCreateDirs(true);
    control.setFilePath(file);
    control.setURL(QStringLiteral("ftp://reader:pw@127.0.0.1:%1/").arg(pyftpd.port()));
    control.Start();
    EXPECT_EQ(control.Result(), -4);
    EXPECT_TRUE(control.progressLine().startsWith(QStringLiteral("550 ")))
        << control.progressLine().toStdString();
    EXPECT_FALSE(log.join('\n').contains(QStringLiteral("MKD"))) << log.join('\n').toStdString();
}

} // namespace

// FTP over TLS against Debian's vsftpd requiring it (with session reuse on
// the data connections), and the refusals: an unknown certificate, a wrong
// host name, clear text where TLS is required, and a server without TLS.
#include "tests/support/TestFiles.h"
#include "tests/support/ftp/FtpServerProcess.h"
#include "tests/support/ftp/VsftpdServer.h"
#include "uploader/control/TovrasendCore.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FtpTlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_local.isValid());
        QObject::connect(&m_control, &TovrasendCore::OnLog,
                         [this](const QString& line) { m_commands << line.mid(21); });
        m_file = m_local.filePath(QStringLiteral("live.jpg"));
        m_bytes = randomBytes(300 * 1024 + 5);
        ASSERT_TRUE(writeFile(m_file, m_bytes));
        m_control.setFilePath(m_file);
    }

    void startVsftpd() { ASSERT_TRUE(m_vsftpd.start()) << m_vsftpd.error().toStdString(); }

    QString vsftpdUrl(const QString& host) const
    {
        return QStringLiteral("ftp://%1:%2/up").arg(host).arg(m_vsftpd.port());
    }
    QString published(const QString& name = QStringLiteral("live.jpg")) const
    {
        return m_vsftpd.root() + QStringLiteral("/up/") + name;
    }

    qsizetype indexOf(const QString& command) const
    {
        for (qsizetype i = 0; i < m_commands.size(); ++i) {
            if (m_commands[i] == command || m_commands[i].startsWith(command + QLatin1Char(' ')))
                return i;
        }
        return -1;
    }

    QTemporaryDir m_local;
    VsftpdServer m_vsftpd;
    TovrasendCore m_control;
    QStringList m_commands;
    QString m_file;
    QByteArray m_bytes;
};

struct TlsCase
{
    const char* name;
    bool passive;
    bool rename;
};

void PrintTo(const TlsCase& c, std::ostream* out)
{
    *out << c.name;
}

class FtpTlsUploadTest : public FtpTlsTest, public ::testing::WithParamInterface<TlsCase>
{};

TEST_P(FtpTlsUploadTest, VerifiedUploadProtectsLoginAndData)
{
    startVsftpd();
    m_control.setTlsRequired(true);
    m_control.setTlsCaFile(m_vsftpd.certificate());
    m_control.setPassive(GetParam().passive ? 1 : 0);
    m_control.setPublishByRename(GetParam().rename);
    m_control.setURL(vsftpdUrl(QStringLiteral("localhost")));
    m_control.Start();

    ASSERT_EQ(m_control.Result(), 0)
        << m_control.statusLine().toStdString() << " " << m_control.progressLine().toStdString();
    EXPECT_EQ(readFile(published()), m_bytes);
    // The password goes over TLS only: AUTH TLS, then the login, then PBSZ
    // before PROT (RFC 4217 section 9).
    const qsizetype auth = indexOf(QStringLiteral("AUTH TLS"));
    ASSERT_GE(auth, 0) << m_commands.join('\n').toStdString();
    EXPECT_LT(auth, indexOf(QStringLiteral("USER")));
    EXPECT_LT(indexOf(QStringLiteral("PASS")), indexOf(QStringLiteral("PBSZ 0")));
    EXPECT_LT(indexOf(QStringLiteral("PBSZ 0")), indexOf(QStringLiteral("PROT P")));
    EXPECT_LT(indexOf(QStringLiteral("PROT P")), indexOf(QStringLiteral("STOR")));
    const QByteArray serverLog = m_vsftpd.protocolLog();
    EXPECT_TRUE(serverLog.contains("OK UPLOAD")) << serverLog.constData();
    if (GetParam().rename) {
        EXPECT_GE(indexOf(QStringLiteral("STOR up/.live.jpg.part")), 0);
        EXPECT_GE(indexOf(QStringLiteral("RNTO up/live.jpg")), 0);
        EXPECT_FALSE(QFile::exists(published(QStringLiteral(".live.jpg.part"))));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpTlsUploadTest,
                         ::testing::Values(TlsCase{"active", false, false},
                                           TlsCase{"passive", true, false},
                                           TlsCase{"passiveRenamed", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every refusal is a login failure with a clear text, and nothing of the
// login is sent in clear text where TLS is required.
TEST_F(FtpTlsTest, RefusalsAreLoginFailures)
{
    startVsftpd();
    struct Case
    {
        const char* name;
        QString host;
        bool tls;
        bool insecure;
        QString caFile;
        long result;
        QString shown;
    };
    const Case cases[] = {
        {"unknownCertificate",
         QStringLiteral("localhost"),
         true,
         false,
         {},
         -3,
         QStringLiteral("TLS: the server's certificate is not trusted")},
        {"wrongHostName", QStringLiteral("127.0.0.1"), true, false, m_vsftpd.certificate(), -3,
         QStringLiteral("TLS: the server's certificate is not trusted")},
        {"insecureAcceptsIt", QStringLiteral("127.0.0.1"), true, true, {}, 0, {}},
        {"clearTextRefusedByServer",
         QStringLiteral("127.0.0.1"),
         false,
         false,
         {},
         -3,
         QStringLiteral("530")},
        {"unreadableCaFile", QStringLiteral("localhost"), true, false,
         m_local.filePath(QStringLiteral("missing.pem")), -3, QStringLiteral("cannot be read")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_commands.clear();
        m_control.setTlsRequired(c.tls);
        m_control.setTlsInsecure(c.insecure);
        m_control.setTlsCaFile(c.caFile);
        m_control.setURL(vsftpdUrl(c.host));
        m_control.Start();
        EXPECT_EQ(m_control.Result(), c.result) << m_control.statusLine().toStdString();
        EXPECT_TRUE(m_control.progressLine().contains(c.shown))
            << m_control.progressLine().toStdString();
        if (c.tls && c.result != 0) {
            EXPECT_LT(indexOf(QStringLiteral("USER")), 0) << m_commands.join('\n').toStdString();
        }
    }
}

TEST_F(FtpTlsTest, ServerWithoutTlsIsRefusedWhenTlsIsRequired)
{
    QTemporaryDir root;
    FtpServerProcess pyftpd;
    ASSERT_TRUE(pyftpd.start(QStringLiteral("pyftpd_launcher.py"),
                             {QStringLiteral("--root"), root.path(), QStringLiteral("--user"),
                              QStringLiteral("cam:secret")}))
        << pyftpd.error().toStdString();
    m_control.setTlsRequired(true);
    m_control.setURL(QStringLiteral("ftp://cam:secret@127.0.0.1:%1/").arg(pyftpd.port()));
    m_control.Start();

    EXPECT_EQ(m_control.Result(), -3);
    EXPECT_EQ(m_control.statusLine(), QStringLiteral("接続エラー 1"));
    EXPECT_TRUE(m_control.progressLine().startsWith(
        QStringLiteral("TLS is required and the server refused AUTH TLS: 5")))
        << m_control.progressLine().toStdString();
    EXPECT_LT(indexOf(QStringLiteral("USER")), 0);
    EXPECT_LT(indexOf(QStringLiteral("PASS")), 0);
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("live.jpg"))));
}

} // namespace

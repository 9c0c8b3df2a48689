/*
 * Runs vsftpd for tests inside a temporary directory. start checks that directory and the program,
 * and makes a self-signed certificate when TLS is asked for. It then writes vsftpd.conf with a
 * port probed just before, launches vsftpd in the foreground and polls the port until it greets.
 * Every failure leaves a reason in m_error and returns false. The anonymous root, certificate,
 * key, configuration and protocol log all live in that directory, which is where protocolLog reads
 * the log.
 */
#include "tests/support/ftp/VsftpdServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

VsftpdServer::~VsftpdServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        // terminate lets vsftpd exit on a signal first; kill follows only if it has not ended
        // within 3 s.
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool VsftpdServer::makeCertificate()
{
    QProcess openssl;
    // Merged channels put openssl's diagnostics into the error text read below.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost"),
                   QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("key.pem")),
                   QStringLiteral("-out"), certificate()});
    // A timeout is a failure too; exitCode is read only when the wait succeeded, since || stops
    // there.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

bool VsftpdServer::writeConfig(const Options& options)
{
    // A port that was free a moment ago; vsftpd cannot announce one it chose.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) {
        m_error = probe.errorString();
        return false;
    }
    // The port is free only while the probe holds it; between close and vsftpd's bind another
    // program could take it, and the greeting check later tells the two apart.
    m_port = probe.serverPort();
    probe.close();

    // Creates root/up and the empty directory that is passed as secure_chroot_dir.
    QDir(m_dir.path()).mkpath(QStringLiteral("root/up"));
    QDir(m_dir.path()).mkpath(QStringLiteral("empty"));
    QString config = QStringLiteral("listen=YES\n"
                                    "listen_address=127.0.0.1\n"
                                    "listen_port=%1\n"
                                    "background=NO\n"
                                    "run_as_launching_user=YES\n"
                                    "anonymous_enable=YES\n"
                                    "no_anon_password=NO\n"
                                    "local_enable=NO\n"
                                    "write_enable=YES\n"
                                    "anon_upload_enable=YES\n"
                                    "anon_mkdir_write_enable=YES\n"
                                    "anon_other_write_enable=YES\n"
                                    "anon_root=%2\n"
                                    "anon_umask=022\n"
                                    "secure_chroot_dir=%3\n"
                                    "seccomp_sandbox=NO\n"
                                    "log_ftp_protocol=YES\n"
                                    "xferlog_enable=YES\n"
                                    "xferlog_std_format=NO\n"
                                    "vsftpd_log_file=%4\n")
                         .arg(m_port)
                         .arg(root(), m_dir.filePath(QStringLiteral("empty")),
                              m_dir.filePath(QStringLiteral("vsftpd.log")));
    if (options.tls) {
        config += QStringLiteral("ssl_enable=YES\n"
                                 "allow_anon_ssl=YES\n"
                                 "force_anon_logins_ssl=YES\n"
                                 "force_anon_data_ssl=YES\n"
                                 "require_ssl_reuse=YES\n"
                                 "ssl_ciphers=HIGH\n"
                                 "rsa_cert_file=%1\n"
                                 "rsa_private_key_file=%2\n")
                      .arg(certificate(), m_dir.filePath(QStringLiteral("key.pem")));
    }
    // Without active mode, vsftpd refuses PORT commands, so clients must use passive transfers.
    if (!options.activeMode)
        config += QStringLiteral("port_enable=NO\n");
    // extraConfig is appended after every generated line.
    config += options.extraConfig;
    QFile file(m_dir.filePath(QStringLiteral("vsftpd.conf")));
    // The whole UTF-8 text must be written; a short write counts as failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) != config.toUtf8().size()) {
        m_error = file.errorString();
        return false;
    }
    return true;
}

bool VsftpdServer::waitUntilListening()
{
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        // Stops polling as soon as vsftpd has exited instead of waiting out the 15 s.
        if (m_process.state() == QProcess::NotRunning)
            break;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        if (socket.waitForConnected(500)) {
            // The greeting proves it is vsftpd, not another program on the port.
            if (socket.waitForReadyRead(2000) && socket.readAll().startsWith("220"))
                return true;
        }
        // Pauses up to 50 ms between attempts while still noticing an exit.
        m_process.waitForFinished(50);
    }
    m_error =
        QStringLiteral("vsftpd did not start: ") + QString::fromLocal8Bit(m_process.readAll());
    return false;
}

bool VsftpdServer::start(const Options& options)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    if (!QFile::exists(program())) {
        m_error = program() + QStringLiteral(" is missing: run scripts/setup.sh");
        return false;
    }
    // The certificate is made only for TLS, and before writeConfig, whose TLS section names its
    // files.
    if ((options.tls && !makeCertificate()) || !writeConfig(options))
        return false;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program(), {m_dir.filePath(QStringLiteral("vsftpd.conf"))});
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    return waitUntilListening();
}

QByteArray VsftpdServer::protocolLog() const
{
    QFile file(m_dir.filePath(QStringLiteral("vsftpd.log")));
    // An empty array when the log cannot be opened, for instance before vsftpd has written it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

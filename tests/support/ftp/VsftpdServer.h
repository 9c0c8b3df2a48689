#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's vsftpd as a strict peer: started on a free loopback port with a
// configuration written here (anonymous uploads into up/; by default TLS
// required for the login and every data connection, data connections
// resuming the control connection's session), and a self-signed certificate
// made here with openssl that names "localhost" only. Runs as the user of
// the test, so it needs no root; ends with the object.
class VsftpdServer
{
public:
    VsftpdServer() = default;
    ~VsftpdServer();
    VsftpdServer(const VsftpdServer&) = delete;
    VsftpdServer& operator=(const VsftpdServer&) = delete;

    struct Options
    {
        // TLS required, as above; off serves plain FTP only.
        bool tls = true;
        // Off refuses PORT, as a server that cannot connect back does.
        bool activeMode = true;
        // Further lines of vsftpd.conf ("anon_mkdir_write_enable=NO\n").
        QString extraConfig;
    };

    // Waits at most 15 s for the server to accept connections.
    bool start(const Options& options);
    bool start() { return start(Options()); }

    int port() const { return m_port; }
    QString error() const { return m_error; }
    // The certificate the server shows, to be trusted as its own CA.
    QString certificate() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    // The server's root; anonymous uploads go to its folder up/.
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    // Every command and reply of the sessions, as vsftpd logs them.
    QByteArray protocolLog() const;

    static QString program() { return QStringLiteral("/usr/sbin/vsftpd"); }

private:
    bool makeCertificate();
    bool writeConfig(const Options& options);
    bool waitUntilListening();

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

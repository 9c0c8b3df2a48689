#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts one of the test FTP servers of this folder (the pyftpdlib launcher
// or the scripted server) as a child process on a free loopback port and
// ends it with the object. The Python is taken from HALVEX_PYTHON.
class FtpServerProcess
{
public:
    FtpServerProcess() = default;
    ~FtpServerProcess();
    FtpServerProcess(const FtpServerProcess&) = delete;
    FtpServerProcess& operator=(const FtpServerProcess&) = delete;

    // script: "pyftpd_launcher.py" or "scripted_ftpd.py", or a server of
    // another folder of tests/support ("http/receiving_httpd.py"): every
    // one announces its port the same way. Waits at most
    // 15 s for the server to announce its port.
    bool start(const QString& script, const QStringList& arguments);
    // Ends the server at once, as a crash would.
    void kill();

    int port() const { return m_port; }
    QString error() const { return m_error; }
    static QString scriptPath(const QString& script);

private:
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

/*
 * Launches a Python test server script from the source tree and reads its standard output until it
 * announces a PORT line, keeping the port or the error text. The destructor closes the server's
 * standard input and waits for it, killing it after 3 s.
 */
#include "tests/support/ftp/FtpServerProcess.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#ifndef HALVEX_SOURCE_DIR
#error "FtpServerProcess needs HALVEX_SOURCE_DIR"
#endif

FtpServerProcess::~FtpServerProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString FtpServerProcess::scriptPath(const QString& script)
{
    if (script.contains(QLatin1Char('/')))
        return QStringLiteral(HALVEX_SOURCE_DIR "/tests/support/") + script;
    return QStringLiteral(HALVEX_SOURCE_DIR "/tests/support/ftp/") + script;
}

bool FtpServerProcess::start(const QString& script, const QStringList& arguments)
{
    QString python = qEnvironmentVariable("HALVEX_PYTHON");
    if (python.isEmpty())
        python = QStringLiteral("/usr/bin/python3");
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(python, QStringList{scriptPath(script)} + arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(15000);
    QByteArray output;
    while (!deadline.hasExpired()) {
        if (m_process.canReadLine() || m_process.waitForReadyRead(200)) {
            output += m_process.readLine();
            // Output accumulates across reads, so PORT 2121 gives m_port 2121; a zero or
            // unparsable number makes start return false.
            if (output.startsWith("PORT ")) {
                m_port = output.mid(5).trimmed().toInt();
                return m_port > 0;
            }
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    // On timeout or exit, the collected output and standard error become the reason.
    m_error = QString::fromLocal8Bit(output + m_process.readAllStandardError());
    return false;
}

void FtpServerProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

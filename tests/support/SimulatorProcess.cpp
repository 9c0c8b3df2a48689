/*
 * Runs the camera simulator as a child process and hooks it to the serial layer. start reads the
 * terminal path the simulator prints first and writes a COM mapping for it into the serial port
 * map's config file. After that the read channel is standard error, where packets are logged.
 * transcript drains that channel into lines, and cameraPackets, waitForTranscript and
 * clearTranscript all build on it.
 */
#include "tests/support/SimulatorProcess.h"

#include "serial/SerialPortMap.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

bool mapComPort(int port, const QString& devicePath)
{
    const QString path = SerialPortMap::configPath();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile config(path);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Truncate replaces the whole file, so only the last mapped port remains; port 1 and
    // /dev/pts/5 write COM1=/dev/pts/5.
    return config.write(QStringLiteral("COM%1=%2\n").arg(port).arg(devicePath).toLocal8Bit()) > 0;
}

SimulatorProcess::SimulatorProcess(const QStringList& arguments) : m_arguments(arguments) {}

SimulatorProcess::~SimulatorProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool SimulatorProcess::start(QString* error, int port)
{
    // --stdin-exit: the simulator ends with the test even if the test dies.
    m_process.start(QStringLiteral(VISCA_SIM_PATH), QStringList(m_arguments) << "--stdin-exit");
    if (!m_process.waitForStarted(5000)) {
        *error = QStringLiteral("visca-sim did not start: ") + m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(5000);
    while (!m_process.canReadLine()) {
        // Each wait gets only the deadline's remaining time, so the 5 s bound covers the whole
        // loop.
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            *error = QStringLiteral("visca-sim printed no terminal path: ") +
                     QString::fromLocal8Bit(m_process.readAllStandardError());
            return false;
        }
    }
    m_terminal = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    // From here on canReadLine and waitForReadyRead refer to standard error, which transcript
    // drains.
    m_process.setReadChannel(QProcess::StandardError);
    if (!mapComPort(port, m_terminal)) {
        *error = QStringLiteral("cannot write ") + SerialPortMap::configPath();
        return false;
    }
    return true;
}

QStringList SimulatorProcess::transcript()
{
    // Take whatever the simulator has logged up to now, not only what the
    // event loop happened to read already.
    while (m_process.waitForReadyRead(0)) {
    }
    m_pendingLog += m_process.readAllStandardError();
    qsizetype end;
    // A partial last line stays in m_pendingLog until its newline arrives in a later call.
    while ((end = m_pendingLog.indexOf('\n')) >= 0) {
        const QString line = QString::fromLatin1(m_pendingLog.left(end)).trimmed();
        m_pendingLog.remove(0, end + 1);
        if (line.startsWith(QLatin1String("rx ")) || line.startsWith(QLatin1String("tx ")))
            m_transcript.append(line);
    }
    return m_transcript;
}

QStringList SimulatorProcess::cameraPackets()
{
    QStringList packets;
    for (const QString& entry : transcript()) {
        // Keeps received entries whose first byte starts with 8, except those starting with 88.
        if (entry.startsWith(QLatin1String("rx 8")) && !entry.startsWith(QLatin1String("rx 88")))
            packets << entry;
    }
    return packets;
}

bool SimulatorProcess::waitForTranscript(int entries, int milliseconds)
{
    return QTest::qWaitFor([&] { return transcript().size() >= entries; }, milliseconds);
}

void SimulatorProcess::clearTranscript()
{
    // Draining first also discards lines that are logged but not yet parsed, not only those
    // already in the transcript.
    transcript();
    m_transcript.clear();
}

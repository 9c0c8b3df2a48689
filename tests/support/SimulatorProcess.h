#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The camera simulator (tools/visca-sim) as the peer on the other end of a
// pseudo-terminal, with COM1 pointed at it through Varro6's ports.conf and
// its packet log ("rx 81 01 06 04 FF", "tx 90 41 FF") kept as a transcript.
class SimulatorProcess
{
public:
    explicit SimulatorProcess(const QStringList& arguments = {});
    ~SimulatorProcess();

    // Starts the simulator and maps COM<port> to its terminal; false (with a
    // reason) when it does not come up within a few seconds.
    bool start(QString* error, int port = 1);
    const QString& terminalPath() const { return m_terminal; }

    // The packet log so far, one "rx ..." or "tx ..." entry per packet.
    QStringList transcript();
    // The commands and inquiries the camera received, as "rx 81 01 06 04 FF";
    // the address set and IF clear that open every transaction left out.
    QStringList cameraPackets();
    // Waits (bounded) until the log holds at least `entries` packets.
    bool waitForTranscript(int entries, int milliseconds = 3000);
    void clearTranscript();

private:
    QProcess m_process;
    QStringList m_arguments;
    QString m_terminal;
    QByteArray m_pendingLog;
    QStringList m_transcript;
};

// Points COM<port> at a device path for the serial control.
bool mapComPort(int port, const QString& devicePath);

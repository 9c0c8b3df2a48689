#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs NetworkManager's command-line client once, bounded by a time-out,
// waiting in a local event loop so the windows keep moving meanwhile. The
// client runs in the C locale (its messages are matched as text) with no
// standard input, so it can never stop to ask for anything.
class NmcliProcess
{
public:
    struct Result
    {
        enum Status
        {
            Finished, // the client ran and exited; see exitCode
            NotFound, // the client could not be started (not installed)
            TimedOut, // the bound passed; the client was killed
            Crashed,  // the client died on a signal
        };
        Status status = NotFound;
        int exitCode = -1;
        QByteArray out;
        QByteArray err;

        bool ok() const { return status == Finished && exitCode == 0; }
    };

    explicit NmcliProcess(QString program);

    Result run(const QStringList& arguments, int timeoutMs) const;

    // Splits one line of terse output at its unescaped ':' separators and
    // removes the '\' escapes of ':' and '\' inside the values.
    static QStringList splitTerse(const QString& line);

private:
    QString m_program;
};

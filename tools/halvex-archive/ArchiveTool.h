#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

struct StationConfig;

// The halvex-archive command: lists a station's dated archive, makes one
// day's time-lapse at once, and removes what keep_days would, for an owner
// who wants it now and for the tests.
class ArchiveTool
{
public:
    enum ExitCode
    {
        Success = 0,
        Failure = 1,
        BadUsage = 2
    };

    ArchiveTool(QTextStream& out, QTextStream& err);

    // `arguments` without the program name. Runs an event loop of its own
    // while a time-lapse is made.
    int run(const QStringList& arguments);

    static QString usage();

private:
    int list();
    int timelapse(const QString& dayText);
    int publish(const QString& dayText, const StationConfig& config);
    int prune();
    int badUsage(const QString& why);

    QTextStream& m_out;
    QTextStream& m_err;
    QString m_dataDirectory;
};

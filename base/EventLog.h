#pragma once

#include <QString>
#include <functional>

// One line per notable event (shot, upload result, schedule switch, remote
// command, error) on standard error, so a station run as a service has a log.
// Each line carries its level. On a terminal or in a file a line starts with
// the local time; under systemd (JOURNAL_STREAM set) the journal keeps the
// time itself, and the level travels as the "<n>" priority prefix it reads.
class EventLog
{
public:
    enum class Level
    {
        Info,
        Warning,
        Error
    };

    using Sink = std::function<void(const QString& line)>;

    static void write(const QString& text, Level level = Level::Info);
    static void warning(const QString& text) { write(text, Level::Warning); }
    static void error(const QString& text) { write(text, Level::Error); }

    // The line as it is written, without its line end.
    static QString format(const QString& text, Level level, bool forJournal);

    // Tests capture the log; an empty sink restores standard error.
    static Sink setSink(Sink sink);
};

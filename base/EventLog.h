#pragma once

#include <QString>
#include <functional>

// One line per notable event (shot, upload result, schedule switch, remote
// command, error) on standard error, so a station run as a service has a log.
class EventLog
{
public:
    using Sink = std::function<void(const QString& line)>;

    static void write(const QString& text);

    // Tests capture the log; an empty sink restores standard error.
    static Sink setSink(Sink sink);
};

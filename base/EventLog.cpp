/*
 * Formats each event as one line and hands it to a replaceable sink, standard error by default.
 * Whether a line takes the journal's priority prefix or a local timestamp and level name is
 * decided once, from JOURNAL_STREAM at the first write.
 */
#include "base/EventLog.h"

#include <QDateTime>
#include <cstdio>

namespace {

void writeToStandardError(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

EventLog::Sink& currentSink()
{
    static EventLog::Sink sink = writeToStandardError;
    return sink;
}

bool writingToJournal()
{
    static const bool journal = !qEnvironmentVariableIsEmpty("JOURNAL_STREAM");
    return journal;
}

} // namespace

QString EventLog::format(const QString& text, Level level, bool forJournal)
{
    // The journal's priorities are syslog's: 3 error, 4 warning, 6 informational.
    static const char* const names[] = {"info", "warning", "error"};
    static const char* const priorities[] = {"<6>", "<4>", "<3>"};
    // Level's order Info, Warning, Error indexes both tables: Warning gives "warning" or "<4>".
    const int index = static_cast<int>(level);
    QString line;
    if (forJournal) {
        line = QLatin1String(priorities[index]);
    } else {
        line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss  ")) +
               QLatin1String(names[index]) + QStringLiteral(": ");
    }
    line += text;
    // A line break inside the text would split one event over two lines, so it becomes a blank.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.remove(QLatin1Char('\r'));
    return line;
}

void EventLog::write(const QString& text, Level level)
{
    currentSink()(format(text, level, writingToJournal()));
}

EventLog::Sink EventLog::setSink(Sink sink)
{
    Sink previous = currentSink();
    // An empty sink puts standard error back, so write() always has a sink to call.
    currentSink() = sink ? std::move(sink) : Sink(writeToStandardError);
    return previous;
}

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

} // namespace

void EventLog::write(const QString& text)
{
    QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss  "));
    line += text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.remove(QLatin1Char('\r'));
    currentSink()(line);
}

EventLog::Sink EventLog::setSink(Sink sink)
{
    Sink previous = currentSink();
    currentSink() = sink ? std::move(sink) : Sink(writeToStandardError);
    return previous;
}

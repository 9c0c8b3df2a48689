#include "base/EventLog.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// On a terminal a line starts with the time and its level; the journal
// keeps the time itself and reads the level from the "<n>" prefix.
TEST(EventLogTest, LinesCarryTheirLevel)
{
    struct Case
    {
        EventLog::Level level;
        const char* name;
        const char* priority;
    };
    const Case cases[] = {
        {EventLog::Level::Info, "info", "<6>"},
        {EventLog::Level::Warning, "warning", "<4>"},
        {EventLog::Level::Error, "error", "<3>"},
    };
    const QString text = QStringLiteral("upload: result -3\r\nsecond line");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString terminal = EventLog::format(text, c.level, false);
        const QRegularExpression shape(
            QStringLiteral(
                "^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d  %1: upload: result -3 second line$")
                .arg(QLatin1String(c.name)));
        EXPECT_TRUE(shape.match(terminal).hasMatch()) << terminal.toStdString();
        EXPECT_EQ(EventLog::format(text, c.level, true),
                  QLatin1String(c.priority) + QStringLiteral("upload: result -3 second line"));
    }
}

} // namespace

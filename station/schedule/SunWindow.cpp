/*
 * Turns the text of schedule/sun into a SunWindow and lays that window on one day's sun events as
 * wall minutes. parse checks the whole text against one pattern, then fills the start and end
 * events and their offsets. on() takes the matching events of a SunTimes::Day, rounds each
 * crossing to its nearest minute and adds the offset. A window that was never set, or one with an
 * end the sun never reaches, gives an empty interval.
 */
#include "station/schedule/SunWindow.h"

#include <QRegularExpression>
#include <cstdlib>

namespace {

// Twelve hours either way is more than any window of the day needs.
constexpr int kMaxOffset = 720;

} // namespace

// On any failure `window` is left as it was; `window` and `error` may each be null, so a call can
// check the text alone.
bool SunWindow::parse(const QString& text, SunWindow* window, QString* error)
{
    const QString trimmed = text.trimmed();
    // Blank text is valid and resets `window` to the unset default, so its isEmpty() is then true.
    if (trimmed.isEmpty()) {
        if (window)
            *window = SunWindow();
        return true;
    }
    // Each offset is optional and has one to four digits, with blanks allowed around its sign; at
    // least one blank must part the two events. Case is ignored, so "Sunrise+30 SUNSET" matches
    // too.
    static const QRegularExpression pattern(
        QStringLiteral("^(sunrise|dawn)\\s*(?:([+-])\\s*(\\d{1,4}))?\\s+(sunset|dusk)\\s*(?:([+-])"
                       "\\s*(\\d{1,4}))?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(trimmed);
    if (!match.hasMatch()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a window from a morning event (sunrise, dawn) "
                                    "to an evening one (sunset, dusk), each with an optional "
                                    "offset in minutes, such as \"sunrise-30 sunset+30\"")
                         .arg(trimmed);
        return false;
    }
    // An absent offset group captures an empty string, which toInt makes 0, so "dusk" alone has
    // offset 0.
    const auto offset = [&match](int sign, int number) {
        const int minutes = match.captured(number).toInt();
        return match.captured(sign) == QLatin1String("-") ? -minutes : minutes;
    };
    SunWindow parsed;
    parsed.m_set = true;
    parsed.m_start =
        match.captured(1).toLower() == QLatin1String("dawn") ? Event::Dawn : Event::Sunrise;
    parsed.m_startOffset = offset(2, 3);
    parsed.m_end =
        match.captured(4).toLower() == QLatin1String("dusk") ? Event::Dusk : Event::Sunset;
    parsed.m_endOffset = offset(5, 6);
    // Four digits allow up to 9999 minutes, so the bound is checked here: "sunrise-800 sunset"
    // fails.
    if (std::abs(parsed.m_startOffset) > kMaxOffset || std::abs(parsed.m_endOffset) > kMaxOffset) {
        if (error)
            *error = QStringLiteral("\"%1\": an offset is at most %2 minutes")
                         .arg(trimmed)
                         .arg(kMaxOffset);
        return false;
    }
    if (window)
        *window = parsed;
    return true;
}

// Dusk leaves the switch and reaches the return after it, so every path returns a reference.
const SunTimes::Event& SunWindow::event(const SunTimes::Day& day, Event which)
{
    switch (which) {
    case Event::Sunrise:
        return day.sunrise;
    case Event::Sunset:
        return day.sunset;
    case Event::Dawn:
        return day.dawn;
    case Event::Dusk:
        break;
    }
    return day.dusk;
}

WallClock::Interval SunWindow::on(const QDate& date, const SunTimes::Day& day) const
{
    if (!m_set)
        return {};
    const SunTimes::Event& start = event(day, m_start);
    const SunTimes::Event& end = event(day, m_end);
    using Kind = SunTimes::Event::Kind;
    // If either end never happens that day (the sun stays below its altitude), there is no window
    // at all.
    if (start.kind == Kind::AlwaysBelow || end.kind == Kind::AlwaysBelow)
        return {};
    const qint64 dayStart = WallClock::dayStart(date);
    // Example: a sunrise at 06:14:40 rounds to 06:15, minute 375 of the day; with -30 the start is
    // the day's start plus 345, which is 05:45.
    const qint64 from = start.kind == Kind::AlwaysAbove
                            ? dayStart
                            : WallClock::nearestMinute(start.at) + m_startOffset;
    // An end on the next date, or one an offset pushes past midnight, simply lies beyond dayStart
    // + 1440; a start after the end gives an interval that isEmpty().
    const qint64 to = end.kind == Kind::AlwaysAbove
                          ? dayStart + WallClock::MinutesPerDay
                          : WallClock::nearestMinute(end.at) + m_endOffset;
    return {from, to};
}

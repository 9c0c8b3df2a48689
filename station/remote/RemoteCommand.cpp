/*
 * Turns the twelve positional command.txt records into a RemoteCommand and judges its values.
 * fromRecords copies the text records and parses each integer record through a table of member
 * pointers. rangeError then checks the fields every command uses, the command time, and only the
 * ranges tied to the chosen operation. serveCommand dereferences parseTime's result, which is only
 * sound because rangeError has already rejected a time that does not parse.
 */
#include "station/remote/RemoteCommand.h"

namespace {

// The bound isAcceptableUserId applies, counted in QChar units.
constexpr int kLongestUserId = 64;

// Pairs a 1-based record number with the member it fills, so one loop parses every integer record.
struct IntegerRecord
{
    int number;
    int RemoteCommand::*field;
};

// Records 3 and 5..12; 4 (the model) is a text, 6 and 7 are speed numbers
// written as text but read as integers like the others.
constexpr IntegerRecord kIntegerRecords[] = {
    {3, &RemoteCommand::operation}, {5, &RemoteCommand::address}, {6, &RemoteCommand::tiltSpeed},
    {7, &RemoteCommand::panSpeed},  {8, &RemoteCommand::zoom},    {9, &RemoteCommand::tilt},
    {10, &RemoteCommand::pan},      {11, &RemoteCommand::ae},     {12, &RemoteCommand::power},
};

struct Range
{
    int number;
    const char* name;
    int RemoteCommand::*field;
    int minimum;
    int maximum;
};

// What every command uses (the cycle selects speed and address each time).
constexpr Range kAlwaysUsed[] = {
    {3, "operation", &RemoteCommand::operation, 0, RemoteCommand::View},
    {5, "camera address", &RemoteCommand::address, 1, 7},
    {6, "tilt speed", &RemoteCommand::tiltSpeed, 1, 14},
    {7, "pan speed", &RemoteCommand::panSpeed, 1, 14},
};

// Shared by the single-axis operations and by View, so both are judged by the same limits.
constexpr Range kZoomStep{8, "zoom step", &RemoteCommand::zoom, 0, 10};
constexpr Range kTiltStep{9, "tilt step", &RemoteCommand::tilt, -10, 10};
constexpr Range kPanStep{10, "pan step", &RemoteCommand::pan, -10, 10};

// The values single operations use.
constexpr struct
{
    int operation;
    Range range;
} kOperationRanges[] = {
    {RemoteCommand::Power, {12, "power flag", &RemoteCommand::power, 0, 1}},
    {RemoteCommand::Zoom, kZoomStep},
    {RemoteCommand::Tilt, kTiltStep},
    {RemoteCommand::Pan, kPanStep},
    {RemoteCommand::AutoExposure, {11, "AE flag", &RemoteCommand::ae, 0, 1}},
    {RemoteCommand::View, kPanStep},
    {RemoteCommand::View, kTiltStep},
    {RemoteCommand::View, kZoomStep},
};

// The bounds are inclusive: pan -10 passes and pan -11 gives "record 10 (pan step) -11".
QString outOfRange(const RemoteCommand& command, const Range& range)
{
    const int value = command.*range.field;
    if (value >= range.minimum && value <= range.maximum)
        return {};
    return QStringLiteral("record %1 (%2) %3")
        .arg(range.number)
        .arg(QLatin1String(range.name))
        .arg(value);
}

} // namespace

std::optional<RemoteCommand> RemoteCommand::fromRecords(const QList<SettingsRecord>& records,
                                                        QString* error)
{
    // Fewer than twelve records fails; records past the twelfth are never read.
    if (records.size() < RecordCount) {
        *error =
            QStringLiteral("%1 records where %2 are needed").arg(records.size()).arg(RecordCount);
        return std::nullopt;
    }
    RemoteCommand command;
    // The record's key holds the line's first field, which is the value; the second field, the
    // remark, is ignored.
    command.userId = records[0].key;
    command.commandTime = records[1].key;
    command.model = records[3].key;
    for (const IntegerRecord& record : kIntegerRecords) {
        // Record numbers are 1-based: record 3 (operation) is records[2].
        const QString& text = records[record.number - 1].key;
        const auto value = SettingsRecordFile::toInteger(text);
        if (!value) {
            *error = QStringLiteral("record %1 is not an integer: %2").arg(record.number).arg(text);
            return std::nullopt;
        }
        command.*record.field = *value;
    }
    return command;
}

QString RemoteCommand::rangeError() const
{
    // Checked first, so an operation code outside 0..11 is reported before any per-operation
    // lookup, which would find no entry for it.
    for (const Range& range : kAlwaysUsed) {
        if (QString error = outOfRange(*this, range); !error.isEmpty())
            return error;
    }
    // Only a time that parses gets past here.
    if (!parseTime(commandTime))
        return QStringLiteral("record 2 (command time) %1").arg(commandTime);
    for (const auto& [usedBy, range] : kOperationRanges) {
        if (usedBy != operation)
            continue;
        if (QString error = outOfRange(*this, range); !error.isEmpty())
            return error;
    }
    return {};
}

bool RemoteCommand::isAcceptableUserId(const QString& id)
{
    if (id.isEmpty() || id.size() > kLongestUserId)
        return false;
    for (const QChar c : id) {
        // Other_Control covers control characters such as CR, LF and tab.
        if (c == QLatin1Char('"') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

std::optional<QDateTime> RemoteCommand::parseTime(const QString& text)
{
    // Built once and tried in order, with seconds before minutes before a bare date, which gives
    // midnight. The first valid result wins.
    static const QStringList formats = {
        QStringLiteral("yyyy/M/d H:m:s"), QStringLiteral("yyyy-M-d H:m:s"),
        QStringLiteral("yyyy-M-dTH:m:s"), QStringLiteral("yyyy/M/d H:m"),
        QStringLiteral("yyyy-M-d H:m"),   QStringLiteral("yyyy/M/d"),
        QStringLiteral("yyyy-M-d"),
    };
    // simplified() collapses runs of spaces, so the station's own "date  time" with two spaces
    // matches the single-space formats.
    const QString simplified = text.simplified();
    for (const QString& format : formats) {
        const QDateTime time = QDateTime::fromString(simplified, format);
        if (time.isValid())
            return time;
    }
    // Used only when no listed format fits; the result is converted to local time, so a time
    // carrying an offset is compared in the station's own clock.
    const QDateTime iso = QDateTime::fromString(simplified, Qt::ISODate);
    if (iso.isValid())
        return iso.toLocalTime();
    return std::nullopt;
}

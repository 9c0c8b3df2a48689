/*
 * Reads and writes the line format of the settings files: each line a quoted key, a comma and a
 * value that is quoted or bare, in Shift-JIS (CP932), ended by CR LF. parse never rejects a file:
 * each line gives one record in its place, and what is wrong goes to the optional problem list
 * with its line number, a line with no usable value giving a record that is not valid. Writing
 * checks each record for what the format cannot hold, encodes it and stores the whole text through
 * AtomicFile, so either every record is written or none.
 */
#include "station/settings/SettingsRecordFile.h"

#include "base/AtomicFile.h"
#include "base/Cp932.h"

#include <QFile>

namespace {

// One constant, because isUnquotedKey recognizes this problem by its exact text.
const QString kUnquotedKey = QStringLiteral("key is not enclosed in double quotes");

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

qsizetype skipBlanks(const QByteArray& line, qsizetype pos)
{
    while (pos < line.size() && isBlank(line.at(pos)))
        ++pos;
    return pos;
}

QByteArray trimBlanks(const QByteArray& bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes.at(begin)))
        ++begin;
    while (end > begin && isBlank(bytes.at(end - 1)))
        --end;
    return bytes.mid(begin, end - begin);
}

bool isBlankOnly(const QByteArray& bytes)
{
    return trimBlanks(bytes).isEmpty();
}

// Splits the file into lines ended by CR LF (a bare LF from a hand edit is
// accepted too). A last line without an ending still counts.
QList<QByteArray> splitLines(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    // A final line ending leaves an empty piece after it, which would otherwise be reported as an
    // empty line; an empty file gives no records at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        // A line from a file with bare LF has no CR and stays as it is.
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

class LineParser
{
public:
    LineParser(const QByteArray& line, int lineNumber, QList<SettingsProblem>* problems)
        : m_line(line), m_lineNumber(lineNumber), m_problems(problems)
    {}

    SettingsRecord parse()
    {
        SettingsRecord record;
        // A blank line still yields a record, invalid and without a key, so the records keep the
        // file's line numbers.
        if (isBlankOnly(m_line)) {
            report(QStringLiteral("empty line"));
            return noValue();
        }
        qsizetype pos = skipBlanks(m_line, 0);
        QByteArray key;
        pos = readKey(pos, &key);
        record.key = decodeKey(key);
        // The key is kept even when no value follows, so the caller can still see which setting
        // the line names.
        if (pos < 0) {
            report(QStringLiteral("no value after the key"));
            SettingsRecord keyOnly = noValue();
            keyOnly.key = record.key;
            return keyOnly;
        }
        readValue(skipBlanks(m_line, pos), &record);
        return record;
    }

private:
    // A line without a value still takes its position; its setting is left
    // as it was rather than emptied.
    static SettingsRecord noValue()
    {
        SettingsRecord record;
        record.quoted = false;
        record.valid = false;
        return record;
    }

    // Returns the position after the separating comma, or -1 when the line
    // has no second field.
    qsizetype readKey(qsizetype pos, QByteArray* key)
    {
        // Unquoted key: the key is the text up to the first comma, trimmed of blanks, and the line
        // is still read.
        if (m_line.at(pos) != '"') {
            report(kUnquotedKey);
            const qsizetype comma = m_line.indexOf(',', pos);
            *key = trimBlanks(m_line.mid(pos, comma < 0 ? -1 : comma - pos));
            return comma < 0 ? -1 : comma + 1;
        }
        // The key ends at the next double quote, which is why checkRecord refuses a key holding
        // one.
        const qsizetype close = m_line.indexOf('"', pos + 1);
        if (close < 0) {
            report(QStringLiteral("key has no closing double quote"));
            *key = m_line.mid(pos + 1);
            return -1;
        }
        *key = m_line.mid(pos + 1, close - pos - 1);
        const qsizetype after = skipBlanks(m_line, close + 1);
        // Blanks between the closing quote and the comma are allowed: "\"a\" , 1" reads key a and
        // value 1.
        if (after < m_line.size() && m_line.at(after) == ',')
            return after + 1;
        // Other text before a comma is reported and skipped; with no comma at all nothing more is
        // reported here and the line counts as having no value.
        const qsizetype comma = m_line.indexOf(',', after);
        if (comma >= 0)
            report(QStringLiteral("unexpected text after the key"));
        return comma < 0 ? -1 : comma + 1;
    }

    void readValue(qsizetype pos, SettingsRecord* record)
    {
        QByteArray value;
        if (pos < m_line.size() && m_line.at(pos) == '"') {
            record->quoted = true;
            // The value runs to the line's last double quote, so quotes and commas inside it are
            // kept: "\"k\",\"a,\"b\"" gives the value a,"b.
            const qsizetype last = m_line.lastIndexOf('"');
            // The opening quote is the only one on the line, so the rest of the line becomes the
            // value.
            if (last == pos) {
                report(QStringLiteral("value has no closing double quote"));
                value = m_line.mid(pos + 1);
            } else {
                value = m_line.mid(pos + 1, last - pos - 1);
                if (!isBlankOnly(m_line.mid(last + 1)))
                    report(QStringLiteral("unexpected text after the value"));
            }
        } else {
            record->quoted = false;
            // A bare value ends at its first comma; the rest is dropped after the report.
            const qsizetype comma = m_line.indexOf(',', pos);
            if (comma >= 0)
                report(QStringLiteral("more than two fields"));
            value = trimBlanks(m_line.mid(pos, comma < 0 ? -1 : comma - pos));
        }
        // A value that does not decode leaves record->value empty and the record not valid, while
        // its key and quoting are kept.
        const auto text = Cp932::decode(value);
        if (!text) {
            report(QStringLiteral("value is not Shift-JIS text"));
            record->valid = false;
            return;
        }
        record->value = *text;
    }

    QString decodeKey(const QByteArray& key)
    {
        const auto text = Cp932::decode(key);
        // An undecodable key becomes empty, and the line's value is still read.
        if (text)
            return *text;
        report(QStringLiteral("key is not Shift-JIS text"));
        return QString();
    }

    void report(const QString& text)
    {
        // Without a problem list, reports are dropped and parsing goes on the same.
        if (m_problems)
            m_problems->append({m_lineNumber, text});
    }

    // Held by reference: each parser lives only for the one parse() call on its line.
    const QByteArray& m_line;
    int m_lineNumber;
    QList<SettingsProblem>* m_problems;
};

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool checkRecord(const SettingsRecord& record, int number, QString* error)
{
    const QString where = QStringLiteral("record %1").arg(number);
    // Checked on the text before encoding; the record number counts from 1.
    if (hasLineBreak(record.key) || hasLineBreak(record.value))
        return fail(error, where + QStringLiteral(": a line break cannot be stored in a settings "
                                                  "file; enter the text on one line"));
    if (record.key.contains(QLatin1Char('"')))
        return fail(error, where + QStringLiteral(": a key cannot hold a double quote"));
    // A quoted value may hold both, since the reader takes it to the line's last quote; a bare
    // value would be cut at a comma.
    if (!record.quoted &&
        (record.value.contains(QLatin1Char('"')) || record.value.contains(QLatin1Char(','))))
        return fail(error, where + QStringLiteral(": a bare value cannot hold a double quote "
                                                  "or a comma"));
    return true;
}

std::optional<QByteArray> encodeField(const QString& text, int number, QString* error)
{
    auto bytes = Cp932::encode(text);
    // Sets `error` yet still returns the empty optional, which the caller tests.
    if (!bytes)
        fail(error, QStringLiteral("record %1: \"%2\" holds characters that have no Shift-JIS "
                                   "form")
                        .arg(number)
                        .arg(text));
    return bytes;
}

} // namespace

QList<SettingsRecord> SettingsRecordFile::parse(const QByteArray& bytes,
                                                QList<SettingsProblem>* problems)
{
    QList<SettingsRecord> records;
    const QList<QByteArray> lines = splitLines(bytes);
    // Line numbers count from 1, one record for every line, blank lines included.
    for (qsizetype i = 0; i < lines.size(); ++i)
        records.append(LineParser(lines.at(i), static_cast<int>(i + 1), problems).parse());
    return records;
}

std::optional<QList<SettingsRecord>>
SettingsRecordFile::read(const QString& path, QList<SettingsProblem>* problems, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, path + QStringLiteral(": ") + file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // A read error after a good open is a failure too; no partial text is parsed.
    if (file.error() != QFileDevice::NoError) {
        fail(error, path + QStringLiteral(": ") + file.errorString());
        return std::nullopt;
    }
    return parse(bytes, problems);
}

std::optional<QByteArray> SettingsRecordFile::serialize(const QList<SettingsRecord>& records,
                                                        QString* error)
{
    QByteArray out;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const SettingsRecord& record = records.at(i);
        const int number = static_cast<int>(i + 1);
        if (!checkRecord(record, number, error))
            return std::nullopt;
        // Both fields are encoded before either is tested, so when both fail `error` names the
        // value.
        const auto key = encodeField(record.key, number, error);
        const auto value = encodeField(record.value, number, error);
        if (!key || !value)
            return std::nullopt;
        // Keys are always written quoted, even one read without quotes; the value keeps the
        // quoting it was read with. Example: key A and bare value 10 give "A",10 and CR LF.
        out += '"' + *key + "\",";
        out += record.quoted ? '"' + *value + '"' : *value;
        out += "\r\n";
    }
    // No records give an empty text.
    return out;
}

bool SettingsRecordFile::write(const QString& path, const QList<SettingsRecord>& records,
                               mode_t mode, QString* error, AtomicFile::Durability durability)
{
    // A record that cannot be written stops everything before AtomicFile is called, so the file on
    // disk stays as it was.
    const auto bytes = serialize(records, error);
    if (!bytes)
        return false;
    return AtomicFile::write(path, *bytes, mode, error, durability);
}

bool SettingsRecordFile::isUnquotedKey(const SettingsProblem& problem)
{
    return problem.text == kUnquotedKey;
}

// Accepts blanks around an optional sign and ASCII digits, within the range of qint16: " 12 "
// gives 12, while "1.0", "+" and "40000" give none.
std::optional<qint16> SettingsRecordFile::toInteger(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A sign counts only as the first character; any other non-digit refuses the text before
    // toShort converts it.
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        const bool sign = i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'));
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return std::nullopt;
    }
    bool ok = false;
    const short value = trimmed.toShort(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

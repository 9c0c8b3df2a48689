/*
 * Tests the line-based record format of the settings files. parse() turns bytes into one
 * SettingsRecord per line, plus SettingsProblem entries with 1-based line numbers. serialize()
 * turns records back into bytes, or refuses them with an error that names the record. write() and
 * read() do the same against a file, and toInteger() reads a value as a signed 16-bit decimal. The
 * round-trip test ties serialize and parse together, so a change to quoting on one side must be
 * matched on the other.
 */
#include "station/settings/SettingsRecordFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One parse case: the expected record fields, whether any problem is expected, and valid, which
// only the lines with no usable value set to false.
struct LineCase
{
    const char* name;
    QByteArray line;
    QString key;
    QString value;
    bool quoted;
    bool problem;
    bool valid = true;
};

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// instead of failing.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SettingsRecordFile, ParsesEachLineByItsFields)
{
    const LineCase cases[] = {
        {"quoted text", "\"k\",\"v\"", "k", "v", true, false},
        {"bare integer", "\"k\",12", "k", "12", false, false},
        {"blanks around a bare value", "\"k\" , 12 ", "k", "12", false, false},
        {"empty text", "\"k\",\"\"", "k", "", true, false},
        {"blanks inside quotes kept", "\"k\",\" a b \"", "k", " a b ", true, false},
        {"quote inside runs to the last quote", "\"k\",\"a\"b\"", "k", "a\"b", true, false},
        {"a lone quote as value", "\"k\",\"\"\"", "k", "\"", true, false},
        {"comma inside quotes", "\"k\",\"a,b\"", "k", "a,b", true, false},
        {"value without closing quote", "\"k\",\"abc", "k", "abc", true, true},
        {"text after the value", "\"k\",\"a\"x", "k", "a", true, true},
        {"no value", "\"k\"", "k", "", false, true, false},
        {"key without quotes", "k,1", "k", "1", false, true},
        {"three fields", "\"k\",1,2", "k", "1", false, true},
        {"empty line", "", "", "", false, true, false},
        {"Shift-JIS key and value", "\"\x83\x4c\x81\x5b\",\"\x92\x6c\"", "キー", "値", true, false},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        QList<SettingsProblem> problems;
        // Each case gets the CRLF ending the writer uses, so only the line content varies.
        const auto records = SettingsRecordFile::parse(c.line + "\r\n", &problems);
        // Even an empty or broken line yields exactly one record, so later lines keep their
        // positions.
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].key, c.key);
        EXPECT_EQ(records[0].value, c.value);
        EXPECT_EQ(records[0].quoted, c.quoted);
        EXPECT_EQ(records[0].valid, c.valid);
        EXPECT_EQ(!problems.isEmpty(), c.problem);
        for (const SettingsProblem& problem : problems)
            EXPECT_EQ(problem.line, 1);
    }
}

TEST(SettingsRecordFile, ValueThatIsNotShiftJisIsMarkedAndReportedWithItsLine)
{
    QList<SettingsProblem> problems;
    const auto records = SettingsRecordFile::parse(
        "\"a\",\"ok\"\r\n\"b\",\"\x81\x20\"\r\n\"c\",\"\xfd\"\r\n", &problems);
    ASSERT_EQ(records.size(), 3);
    EXPECT_TRUE(records[0].valid);
    EXPECT_FALSE(records[1].valid);
    EXPECT_FALSE(records[2].valid);
    ASSERT_EQ(problems.size(), 2);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_EQ(problems[1].line, 3);
    EXPECT_TRUE(problems[0].text.contains(QStringLiteral("Shift-JIS")));
}

TEST(SettingsRecordFile, LineEndings)
{
    // CRLF and bare LF both end a line, and a last line without a terminator still counts. A final
    // terminator adds no empty record, and empty input gives none.
    EXPECT_EQ(SettingsRecordFile::parse("\"a\",1\r\n\"b\",2\r\n").size(), 2);
    EXPECT_EQ(SettingsRecordFile::parse("\"a\",1\n\"b\",2\n").size(), 2);
    EXPECT_EQ(SettingsRecordFile::parse("\"a\",1\r\n\"b\",2").size(), 2);
    EXPECT_EQ(SettingsRecordFile::parse("").size(), 0);
    // The trailing CR is stripped, not kept as part of a bare value.
    EXPECT_EQ(SettingsRecordFile::parse("\"a\",2\r\n").at(0).value, QStringLiteral("2"));
}

TEST(SettingsRecordFile, WritesQuotedKeysCrLfAndShiftJis)
{
    // The second record is bare, so its value is written without quotes while its key still gets
    // them.
    const QList<SettingsRecord> records = {
        {QStringLiteral("キー"), QStringLiteral("値"), true, true},
        {QStringLiteral("n"), QStringLiteral("-5"), false, true},
    };
    const auto bytes = SettingsRecordFile::serialize(records);
    ASSERT_TRUE(bytes);
    // Every key is quoted, each line ends in CRLF, and the Japanese text appears as the Shift-JIS
    // bytes the test pairs with it.
    EXPECT_EQ(*bytes, QByteArray("\"\x83\x4c\x81\x5b\",\"\x92\x6c\"\r\n\"n\",-5\r\n"));
}

TEST(SettingsRecordFile, TextsRoundTripExactly)
{
    // Values full of quotes and commas survive without escaping, because the reader takes a quoted
    // value up to the line's last quote.
    const QString values[] = {
        QStringLiteral(""),         QStringLiteral("\""),          QStringLiteral("\"\""),
        QStringLiteral("a\",\"b"),  QStringLiteral(" trailing  "), QStringLiteral("駅前　広場"),
        QStringLiteral("OPQ\"fgh"), QStringLiteral("x,y,z"),       QStringLiteral("\"quoted\""),
    };
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        const auto bytes =
            SettingsRecordFile::serialize({{QStringLiteral("k"), value, true, true}});
        ASSERT_TRUE(bytes);
        QList<SettingsProblem> problems;
        const auto back = SettingsRecordFile::parse(*bytes, &problems);
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(back[0].value, value);
        EXPECT_TRUE(problems.isEmpty());
    }
}

// Anything parse could not give back is refused: a line break anywhere, a quote in a key, a comma
// or quote in a bare value, and text with no Shift-JIS form.
TEST(SettingsRecordFile, RefusesWhatTheFormatCannotCarry)
{
    struct Case
    {
        const char* name;
        SettingsRecord record;
    };
    const Case cases[] = {
        {"line feed in a value", {QStringLiteral("k"), QStringLiteral("a\nb"), true, true}},
        {"carriage return in a value", {QStringLiteral("k"), QStringLiteral("a\rb"), true, true}},
        {"line break in a key", {QStringLiteral("k\n"), QStringLiteral("a"), true, true}},
        {"quote in a key", {QStringLiteral("k\""), QStringLiteral("a"), true, true}},
        {"comma in a bare value", {QStringLiteral("k"), QStringLiteral("1,2"), false, true}},
        {"quote in a bare value", {QStringLiteral("k"), QStringLiteral("1\""), false, true}},
        {"no Shift-JIS form", {QStringLiteral("k"), QStringLiteral("smile 😀"), true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const QList<SettingsRecord> records = {
            {QStringLiteral("first"), QStringLiteral("1"), true, true}, c.record};
        // The bad record comes second, after a good one, so the error must count records from 1
        // and name "record 2".
        EXPECT_FALSE(SettingsRecordFile::serialize(records, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("record 2"))) << error.toStdString();
    }
}

// A write whose records are refused must keep the earlier file byte for byte and leave no other
// file beside it.
TEST(SettingsRecordFile, RefusedWriteLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("command.txt"));
    ASSERT_TRUE(SettingsRecordFile::write(
        path, {{QStringLiteral("k"), QStringLiteral("old"), true, true}}));
    const QByteArray before = readBytes(path);
    QString error;
    EXPECT_FALSE(SettingsRecordFile::write(
        path, {{QStringLiteral("k"), QStringLiteral("two\r\nlines"), true, true}}, 0644, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("command.txt")});
}

TEST(SettingsRecordFile, MissingFileIsReportedAsNothingRead)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(
        SettingsRecordFile::read(dir.filePath(QStringLiteral("absent.txt")), nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Only plain decimal within the qint16 range is accepted, with an optional sign and surrounding
// blanks. 32768 overflows, and hex, fractions, inner blanks and full-width digits all give an
// empty result.
TEST(SettingsRecordFile, IntegersAreSixteenBitDecimal)
{
    const std::pair<const char*, std::optional<qint16>> cases[] = {
        {"0", 0},           {"-5", -5},    {"+7", 7},  {" 12 ", 12}, {"32767", 32767},
        {"-32768", -32768}, {"32768", {}}, {"", {}},   {"abc", {}},  {"1.5", {}},
        {"0x10", {}},       {"1 2", {}},   {"１", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SettingsRecordFile::toInteger(QString::fromUtf8(text)), expected);
    }
}

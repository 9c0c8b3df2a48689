/*
 * Runs the halvex-settings command: run() parses the options, takes the data directory from them
 * and sends the first word to one handler per command. The Shift-JIS record files (set.txt,
 * timer.txt, point.txt, gamenset.txt) are read through SettingsRecordFile and matched position by
 * position against SettingsSchema, while halvex3.conf is recognised by its file name and goes
 * through StationConfig and ScheduleRules instead. check() adds schema problems to the format
 * problems of each file and sorts them by line before printing. Bare file names are taken from the
 * data directory by resolve(); every handler returns Success, Failure or BadUsage as the exit
 * code.
 */
#include "tools/halvex-settings/SettingsTool.h"

#include "base/Cp932.h"
#include "base/DataDirectory.h"
#include "base/ToolOptions.h"
#include "station/check/UploadConnectionTest.h"
#include "station/health/StationStatus.h"
#include "station/schedule/CombinedSchedule.h"
#include "station/schedule/SchedulePreview.h"
#include "station/schedule/ScheduleRules.h"
#include "station/settings/FirstRunDefaults.h"
#include "station/settings/PwdScramble.h"
#include "station/settings/SettingsRecordFile.h"
#include "station/settings/SettingsSchema.h"
#include "station/settings/SettingsStore.h"
#include "station/settings/StationConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

namespace {

QString shown(const SettingsRecord& record, const SettingsField* field, bool reveal)
{
    // A record the reader could not make sense of shows a placeholder, never an empty value.
    if (!record.valid)
        return QStringLiteral("(no readable value)");
    QString value = record.value;
    // Only a field the schema marks as a password is passed through Pwd_Scramble, and only with
    // --reveal; a record beyond the schema has no field, so it is always shown as stored.
    if (reveal && field && field->kind == SettingsFieldKind::Password)
        value = Pwd_Scramble(QStringLiteral("RESET"), value);
    // The quotes the record had in the file are put back, so the value reads as it is written
    // there.
    return record.quoted ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

// Problems of one file beyond those of the record format itself.
QList<SettingsProblem> schemaProblems(SettingsFileId file, const QList<SettingsRecord>& records)
{
    QList<SettingsProblem> problems;
    const QList<SettingsField>& fields = SettingsSchema::fields(file);
    // The shorter of the two lists bounds the loop, so a short file and a long file are both
    // indexed safely here and handled by the two checks below.
    const qsizetype count = std::min(fields.size(), records.size());
    for (qsizetype i = 0; i < count; ++i) {
        const SettingsField& field = fields.at(i);
        const SettingsRecord& record = records.at(i);
        // A record that could not be read is left to the format problems and is not checked again
        // as a number.
        if (field.isInteger() && record.valid && !SettingsRecordFile::toInteger(record.value))
            problems.append(
                {static_cast<int>(i + 1),
                 QStringLiteral("%1 is not a whole number: \"%2\"").arg(field.name, record.value)});
    }
    if (records.size() < fields.size())
        problems.append({static_cast<int>(records.size() + 1),
                         QStringLiteral("the file ends after %1 records; %2 expected (%3 and "
                                        "later keep their initial values)")
                             .arg(records.size())
                             .arg(fields.size())
                             .arg(fields.at(records.size()).name)});
    for (qsizetype i = fields.size(); i < records.size(); ++i)
        problems.append({static_cast<int>(i + 1), QStringLiteral("extra record, never read")});
    return problems;
}

} // namespace

SettingsTool::SettingsTool(QTextStream& out, QTextStream& err)
    : m_out(out), m_err(err), m_dataDirectory(DataDirectory::defaultPath())
{}

// The keys of halvex3.conf as the usage lists them, a few to a line.
QString SettingsTool::configKeyList()
{
    // The 25-space indent matches the column where the usage descriptions start.
    const QString indent(25, QLatin1Char(' '));
    QString list;
    QString line = indent;
    for (const QString& key : StationConfig::keys()) {
        // Adding the key and its ", " would pass 80 columns, so the line so far is flushed first;
        // a line of 70 characters and a 9-character key give 81 and a break.
        if (line.size() + key.size() + 2 > 80) {
            // A line still holding only the indent is not flushed, so a first key too long for any
            // line causes no blank line; chopped(1) drops the space after the last comma.
            list += line.trimmed().isEmpty() ? QString() : line.chopped(1) + QLatin1Char('\n');
            line = indent;
        }
        line += key + QStringLiteral(", ");
    }
    // Drops the ", " after the last key.
    line.chop(2);
    return list + line + QLatin1Char('\n');
}

QString SettingsTool::usage()
{
    // %1 receives the wrapped key list, one indented block under "KEY is one of".
    return QStringLiteral(
               "usage: halvex-settings [--data-dir DIR] COMMAND\n"
               "\n"
               "  show [--reveal] FILE   list the records of FILE: position, key, value, meaning;\n"
               "                         passwords as stored unless --reveal\n"
               "  check                  check set.txt, timer.txt, point.txt, gamenset.txt and\n"
               "                         halvex3.conf; exit 0 only when all are sound\n"
               "  set FILE N VALUE       set record N of FILE (passwords in clear text)\n"
               "  show halvex3.conf      list the station's other settings: key, value\n"
               "  set halvex3.conf KEY VALUE\n"
               "                         set one of them: KEY is one of\n"
               "%1"
               "  seed                   write first-run defaults for the files that do not exist\n"
               "  test-upload            try the upload server of set.txt and halvex3.conf step "
               "by\n"
               "                         step (a test file is stored, renamed and deleted); one\n"
               "                         line a step, then \"ok\" or what to fix; exit 0 when it\n"
               "                         works\n"
               "  schedule [--from YYYY-MM-DD] [--days N]\n"
               "                         one line a day (from today, 7 days): the date, sunrise\n"
               "                         and sunset, and the times live goes on and off by\n"
               "                         timer.txt and the rules of halvex3.conf, as a station\n"
               "                         started at the first day's midnight would switch\n"
               "  status                 what the running station did last and what is wrong now\n"
               "                         (status.json); exit 1 while a fault lasts\n"
               "\n"
               "FILE is a path or a file name in the data directory.\n"
               "DIR defaults to $XDG_DATA_HOME/halvex3.\n")
        .arg(configKeyList());
}

int SettingsTool::run(const QStringList& arguments)
{
    const ToolOptions options = ToolOptions::parse(arguments, m_dataDirectory);
    if (options.help) {
        m_out << usage();
        return Success;
    }
    if (!options.error.isEmpty())
        return badUsage(options.error);
    m_dataDirectory = options.dataDirectory;
    QStringList rest = options.command;
    if (rest.isEmpty())
        return badUsage(QStringLiteral("no command given"));
    const QString command = rest.takeFirst();
    // show, set and schedule take their own words and check them; the others must have none.
    if (command == QStringLiteral("show"))
        return show(rest);
    if (command == QStringLiteral("check") && rest.isEmpty())
        return check();
    if (command == QStringLiteral("set"))
        return set(rest);
    if (command == QStringLiteral("seed") && rest.isEmpty())
        return seed();
    if (command == QStringLiteral("test-upload") && rest.isEmpty())
        return testUpload();
    if (command == QStringLiteral("schedule"))
        return schedule(rest);
    if (command == QStringLiteral("status") && rest.isEmpty())
        return status();
    return badUsage(
        QStringLiteral("unknown command or arguments: %1").arg(arguments.join(QLatin1Char(' '))));
}

int SettingsTool::badUsage(const QString& why)
{
    m_err << "halvex-settings: " << why << "\n\n" << usage();
    return BadUsage;
}

QString SettingsTool::resolve(const QString& file) const
{
    // Any '/' makes the argument a path, so "./set.txt" is taken from the current directory while
    // "set.txt" is taken from the data directory.
    if (file.contains(QLatin1Char('/')))
        return file;
    return m_dataDirectory + QLatin1Char('/') + file;
}

int SettingsTool::show(const QStringList& arguments)
{
    QStringList rest = arguments;
    // --reveal may stand before or after FILE, and removeAll accepts it given more than once.
    const bool reveal = rest.removeAll(QStringLiteral("--reveal")) > 0;
    if (rest.size() != 1)
        return badUsage(QStringLiteral("show takes one FILE"));
    const QString path = resolve(rest.first());
    // halvex3.conf is told apart by its name alone, and its own directory is read, so a copy
    // outside the data directory can be shown too.
    if (QFileInfo(path).fileName() == StationConfig::FileName)
        return showConfig(QFileInfo(path).absolutePath());
    QList<SettingsProblem> problems;
    QString error;
    const auto records = SettingsRecordFile::read(path, &problems, &error);
    // No records means the file itself could not be read; problems of single records still come
    // back with records.
    if (!records) {
        m_err << "halvex-settings: " << error << '\n';
        return Failure;
    }
    // A file name the schema does not know gives no fields: lines then have position, key and
    // value with an empty meaning, and no password is revealed.
    const auto file = SettingsSchema::fromFileName(QFileInfo(path).fileName());
    const QList<SettingsField> fields =
        file ? SettingsSchema::fields(*file) : QList<SettingsField>();
    for (qsizetype i = 0; i < records->size(); ++i) {
        const SettingsField* field = i < fields.size() ? &fields.at(i) : nullptr;
        m_out << (i + 1) << '\t' << records->at(i).key << '\t'
              << shown(records->at(i), field, reveal) << '\t'
              << (field ? field->name + QStringLiteral(": ") + field->meaning : QString()) << '\n';
    }
    // Problems go to the error stream but do not change the exit code.
    for (const SettingsProblem& problem : problems)
        m_err << path << ": line " << problem.line << ": " << problem.text << '\n';
    return Success;
}

// A settings file saved from an editor as UTF-8: every line would be
// reported alone; one notice with the way back says it better.
bool SettingsTool::reportUtf8File(const QString& name, const QString& path)
{
    QFile file(path);
    // A file that cannot be opened is left for the normal read below to report.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const bool plainAscii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    // Pure ASCII reads the same either way, and bytes that decode as CP932 are taken as Shift-JIS;
    // only the rest is tried as UTF-8.
    if (plainAscii || Cp932::decode(bytes))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // Only bytes that are clean, non-empty UTF-8 get the notice; anything else is left to the
    // record reader's own problems.
    if (utf8.hasError() || text.isEmpty())
        return false;
    // The notice is written to standard output, among the other lines of check, with a command
    // that converts the file in place.
    m_out << name << ": the file is UTF-8, not Shift-JIS; convert it with\n"
          << "    iconv -f UTF-8 -t CP932 '" << path << "' > '" << path << ".sjis' && mv '" << path
          << ".sjis' '" << path << "'\n";
    return true;
}

int SettingsTool::check()
{
    bool sound = true;
    for (SettingsFileId file : SettingsSchema::allFiles()) {
        const QString name = SettingsSchema::fileName(file);
        // A file that gets the UTF-8 notice is not read further, so its lines are not also
        // reported one by one.
        if (reportUtf8File(name, resolve(name))) {
            sound = false;
            continue;
        }
        QList<SettingsProblem> problems;
        QString error;
        const auto records = SettingsRecordFile::read(resolve(name), &problems, &error);
        if (!records) {
            m_out << name << ": cannot be read: " << error << '\n';
            sound = false;
            continue;
        }
        // Format problems come first in the list, so the stable sort keeps them ahead of schema
        // problems on the same line.
        problems += schemaProblems(file, *records);
        std::stable_sort(
            problems.begin(), problems.end(),
            [](const SettingsProblem& a, const SettingsProblem& b) { return a.line < b.line; });
        for (const SettingsProblem& problem : problems)
            m_out << name << ": line " << problem.line << ": " << problem.text << '\n';
        if (problems.isEmpty())
            m_out << name << ": ok\n";
        // One file with problems makes the whole check fail, while the later files are still
        // checked and printed.
        sound = sound && problems.isEmpty();
    }
    QString problems;
    const StationConfig config = StationConfig::read(m_dataDirectory, &problems);
    // Problems met while reading the conf and those of its schedule rules are joined and printed
    // after a single "halvex3.conf: " prefix.
    QStringList ruleProblems = ScheduleRules(config).problems();
    if (!problems.isEmpty())
        ruleProblems.prepend(problems);
    problems = ruleProblems.join(QLatin1Char('\n'));
    m_out << StationConfig::FileName << ": "
          << (problems.isEmpty() ? QStringLiteral("ok") : problems) << '\n';
    // Exit 0 needs all four record files and halvex3.conf to be free of problems.
    return sound && problems.isEmpty() ? Success : Failure;
}

int SettingsTool::set(const QStringList& arguments)
{
    if (arguments.size() != 3)
        return badUsage(QStringLiteral("set takes FILE N VALUE"));
    const QFileInfo info(resolve(arguments.at(0)));
    // For halvex3.conf the second and third words are KEY and VALUE, not a record number.
    if (info.fileName() == StationConfig::FileName)
        return setConfig(info.absolutePath(), arguments.at(1), arguments.at(2));
    const auto file = SettingsSchema::fromFileName(info.fileName());
    if (!file)
        return badUsage(QStringLiteral("%1 is not a settings file (set.txt, timer.txt, point.txt, "
                                       "gamenset.txt)")
                            .arg(arguments.at(0)));
    bool isNumber = false;
    // Only whether N is a number is checked here; whether the file has such a record is left to
    // SettingsStore::setRecord.
    const int position = arguments.at(1).toInt(&isNumber);
    if (!isNumber)
        return badUsage(
            QStringLiteral("N must be a record number, not \"%1\"").arg(arguments.at(1)));
    SettingsStore store(info.absolutePath());
    QString error;
    if (!store.setRecord(*file, position, arguments.at(2), &error)) {
        m_err << "halvex-settings: " << error << '\n';
        return Failure;
    }
    return Success;
}

int SettingsTool::showConfig(const QString& directory)
{
    QString problems;
    const StationConfig config = StationConfig::read(directory, &problems);
    for (const QString& key : StationConfig::keys())
        m_out << key << '\t' << config.value(key) << '\n';
    if (!problems.isEmpty())
        m_err << problems << '\n';
    return Success;
}

int SettingsTool::setConfig(const QString& directory, const QString& key, const QString& value)
{
    QString error;
    StationConfig config = StationConfig::read(directory, &error);
    // The rule check sees the value with outer blanks trimmed.
    const QString ruleProblem = ScheduleRules::check(key, value.trimmed());
    if (!ruleProblem.isEmpty())
        error = QStringLiteral("%1: %2").arg(key, ruleProblem);
    // The || chain stops at the first failure: a rule problem keeps setValue and write from
    // running, so the file stays as it was.
    if (!ruleProblem.isEmpty() || !config.setValue(key, value, &error) ||
        !config.write(directory, &error)) {
        m_err << "halvex-settings: " << error << '\n';
        return Failure;
    }
    return Success;
}

int SettingsTool::schedule(const QStringList& arguments)
{
    QDate from = QDate::currentDate();
    int days = 7;
    // Options come in pairs; a repeated option takes its last value, and an option left without a
    // value is a usage error.
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const QString& option = arguments.at(i);
        if (i + 1 >= arguments.size())
            return badUsage(QStringLiteral("%1 needs a value").arg(option));
        const QString& value = arguments.at(i + 1);
        if (option == QStringLiteral("--from")) {
            from = QDate::fromString(value, Qt::ISODate);
            if (!from.isValid())
                return badUsage(
                    QStringLiteral("--from takes a date YYYY-MM-DD, not \"%1\"").arg(value));
        } else if (option == QStringLiteral("--days")) {
            bool ok = false;
            days = value.toInt(&ok);
            // Only 1 to 366 days are accepted.
            if (!ok || days < 1 || days > 366)
                return badUsage(
                    QStringLiteral("--days takes a number from 1 to 366, not \"%1\"").arg(value));
        } else {
            return badUsage(QStringLiteral("schedule takes --from and --days, not %1").arg(option));
        }
    }

    QString problems;
    const StationConfig config = StationConfig::read(m_dataDirectory, &problems);
    if (!problems.isEmpty())
        m_err << problems << '\n';
    TimerSettings timer;
    // The result of readTimer is not checked; the preview uses whatever the timer settings hold
    // after the call.
    SettingsStore(m_dataDirectory).readTimer(timer);
    CombinedSchedule schedule;
    schedule.setRules(config);
    // Rules with problems are reported as left out and the preview goes on without them.
    for (const QString& problem : schedule.rules().problems())
        m_err << "halvex-settings: left out: " << problem << '\n';
    // The preview starts at local midnight of the first day, as a station started then would see
    // it.
    const QDateTime start(from, QTime(0, 0), QTimeZone::systemTimeZone());
    for (const SchedulePreview::Day& day : SchedulePreview::days(schedule, timer, start, days))
        m_out << SchedulePreview::line(day) << '\n';
    return Success;
}

int SettingsTool::seed()
{
    QString error;
    // The directory is made first, because the defaults are written into it.
    if (!DataDirectory::ensure(m_dataDirectory, &error)) {
        m_err << "halvex-settings: " << error << '\n';
        return Failure;
    }
    const FirstRunDefaults::Outcome outcome = FirstRunDefaults::seed(m_dataDirectory);
    for (const QString& path : outcome.kept)
        m_out << "kept " << path << '\n';
    for (const QString& path : outcome.written)
        m_out << "wrote " << path << '\n';
    // Kept and written files are listed before the error, so a partial seed still shows what it
    // did.
    if (outcome.error.isEmpty())
        return Success;
    m_err << "halvex-settings: " << outcome.error << '\n';
    return Failure;
}

int SettingsTool::status()
{
    StationStatus current;
    QString error;
    if (!StationStatus::read(m_dataDirectory, &current, &error)) {
        m_err << "halvex-settings: " << error << '\n';
        return Failure;
    }
    m_out << current.describe();
    // Reading status.json can succeed and the command still fail: exit 1 while any fault is
    // listed.
    return current.faults.isEmpty() ? Success : Failure;
}

int SettingsTool::testUpload()
{
    SettingsStore store(m_dataDirectory);
    // Without set.txt there is no server to test, so the command stops before reading it.
    if (!QFileInfo::exists(store.filePath(SettingsFileId::Upload))) {
        m_err << "halvex-settings: " << store.filePath(SettingsFileId::Upload)
              << " does not exist: no upload server to try\n";
        return Failure;
    }
    UploadSettings settings;
    store.readUpload(settings);
    QString problems;
    const StationConfig config = StationConfig::read(m_dataDirectory, &problems);
    if (!problems.isEmpty())
        m_err << problems << '\n';

    const UploadConnectionTest::Result result = UploadConnectionTest(settings, config).run();
    // Every step line is printed, then either "ok" or the failed step with its English reason.
    for (const QString& line :
         UploadConnectionTest::stepLines(result, UploadConnectionTest::Language::English))
        m_out << line << '\n';
    if (result.passed) {
        m_out << "ok\n";
        return Success;
    }
    m_out << "failed at " << result.failedStepEnglish << ": " << result.english << '\n';
    return Failure;
}

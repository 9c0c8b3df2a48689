/*
 * Holds the station's own INI-style options and maps each key name to a member of StationConfig
 * through one table. A key is a flag, a bounded integer or a text with an optional check, and
 * value and setValue convert between member and text by dispatching on that variant. read parses
 * the file into section/key pairs and passes each known key through setValue, collecting problems
 * instead of stopping; write lays the current values over whatever the file already holds before
 * rewriting it whole. parseView serves both as a public parser and as the check for the idle view
 * key.
 */
#include "station/settings/StationConfig.h"

#include "base/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <optional>
#include <variant>

namespace {

using Flag = bool StationConfig::*;

// A bounded integer key; setValue accepts the minimum and maximum themselves.
struct Number
{
    int StationConfig::*member;
    int minimum;
    int maximum;
};

// A text key; `check` says what is wrong with a value, or nothing.
struct Text
{
    QString StationConfig::*member;
    // A null check means any trimmed text is accepted.
    QString (*check)(const QString&) = nullptr;
};

struct Key
{
    QString name;
    std::variant<Flag, Number, Text> kind;
};

// Passes no View, so parseView only validates; an empty result means the text is acceptable.
QString checkView(const QString& text)
{
    QString error;
    return StationConfig::parseView(text, nullptr, &error) ? QString() : error;
}

QString checkDegrees(const QString& text, double limit)
{
    // An empty text is accepted so a coordinate can stay unset; the limits are inclusive, so "91"
    // fails as a latitude while "-180" passes as a longitude.
    if (text.isEmpty())
        return {};
    bool ok = false;
    const double degrees = text.toDouble(&ok);
    if (!ok || degrees < -limit || degrees > limit)
        return QStringLiteral("\"%1\" is not a number of degrees from %2 to %3")
            .arg(text)
            .arg(-limit)
            .arg(limit);
    return {};
}

QString checkLatitude(const QString& text)
{
    return checkDegrees(text, 90);
}

QString checkLongitude(const QString& text)
{
    return checkDegrees(text, 180);
}

const std::vector<Key>& table()
{
    using C = StationConfig;
    // Table order is the order keys() returns, the order read applies keys and the order write
    // emits them; a key's section is the text before its slash.
    static const std::vector<Key> keys = {
        {QStringLiteral("upload/ftp_tls"), &C::ftpTls},
        {QStringLiteral("upload/ftp_tls_insecure"), &C::ftpTlsInsecure},
        {QStringLiteral("upload/ftp_ca_file"), Text{&C::ftpCaFile}},
        {QStringLiteral("upload/publish_by_rename"), &C::publishByRename},
        {QStringLiteral("upload/ftp_passive"), &C::ftpPassive},
        {QStringLiteral("upload/ftp_create_dirs"), &C::ftpCreateDirs},
        {QStringLiteral("alert/command"), Text{&C::alertCommand}},
        {QStringLiteral("remote/idle_view_minutes"), Number{&C::idleViewMinutes, 0, 1440}},
        {QStringLiteral("remote/idle_view"), Text{&C::idleView, checkView}},
        {QStringLiteral("archive/every_minutes"), Number{&C::archiveEveryMinutes, 0, 1440}},
        {QStringLiteral("archive/keep_days"), Number{&C::archiveKeepDays, 1, 3650}},
        {QStringLiteral("archive/thumbnail_width"), Number{&C::archiveThumbnailWidth, 16, 1920}},
        {QStringLiteral("archive/timelapse_fps"), Number{&C::archiveTimelapseFps, 1, 60}},
        {QStringLiteral("schedule/latitude"), Text{&C::scheduleLatitude, checkLatitude}},
        {QStringLiteral("schedule/longitude"), Text{&C::scheduleLongitude, checkLongitude}},
        {QStringLiteral("schedule/weekly"), Text{&C::scheduleWeekly}},
        {QStringLiteral("schedule/sun"), Text{&C::scheduleSun}},
        {QStringLiteral("schedule/days_off"), Text{&C::scheduleDaysOff}},
    };
    return keys;
}

const Key* findKey(const QString& name)
{
    // Linear search over the table; names match exactly, including case and the section prefix.
    for (const Key& key : table()) {
        if (key.name == name)
            return &key;
    }
    return nullptr;
}

std::optional<bool> flag(const QString& text)
{
    // Case and surrounding blanks are ignored, so " Yes " is true and "OFF" false; anything else,
    // such as "2", is refused.
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("1") || word == QLatin1String("true") ||
        word == QLatin1String("on") || word == QLatin1String("yes"))
        return true;
    if (word == QLatin1String("0") || word == QLatin1String("false") ||
        word == QLatin1String("off") || word == QLatin1String("no"))
        return false;
    return std::nullopt;
}

QString flagText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// A value as the file holds it: quoted as the station writes it, or bare as
// a hand writes it, where ";" and "," are part of the value ("Mon-Fri
// 08:00-18:00; Sat 10:00-16:00", "0,5,3"); backslash escapes either way.
QString unescaped(const QString& text)
{
    // Quotes are stripped only when both ends have one, so a value with just a leading quote keeps
    // it as part of the text.
    const bool quoted =
        text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'));
    const QString body = quoted ? text.mid(1, text.size() - 2) : text;
    QString value;
    for (qsizetype i = 0; i < body.size(); ++i) {
        QChar c = body[i];
        if (c == QLatin1Char('\\') && i + 1 < body.size()) {
            c = body[++i];
            if (c == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (c == QLatin1Char('t'))
                c = QLatin1Char('\t');
        }
        value += c;
    }
    return value;
}

QString quoted(const QString& value)
{
    QString text = value;
    // Backslashes are doubled first so the escapes added below are not doubled again; a path C:\x
    // is written "C:\\x".
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// "section/key" -> value of every key line; a line that starts with ";" or
// "#" is a remark.
QHash<QString, QString> readValues(QFile& file)
{
    QHash<QString, QString> values;
    QString section;
    while (!file.atEnd()) {
        // Each line is decoded as UTF-8 and trimmed, so indentation and blanks around keys and
        // values are ignored.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Keys before any header, or under [General], get no prefix; under [upload], ftp_tls=1
            // becomes upload/ftp_tls.
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines with no '=' or with nothing before it are skipped silently.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // A later line with the same key replaces an earlier one.
        values.insert(section.isEmpty() || section == QLatin1String("General")
                          ? key
                          : section + QLatin1Char('/') + key,
                      unescaped(line.mid(equals + 1).trimmed()));
    }
    return values;
}

QString filePath(const QString& dataDirectory)
{
    return dataDirectory + QLatin1Char('/') + StationConfig::FileName;
}

} // namespace

QStringList StationConfig::keys()
{
    QStringList names;
    for (const Key& key : table())
        names << key.name;
    return names;
}

QString StationConfig::value(const QString& name) const
{
    // An unknown name gives an empty string, indistinguishable from an empty text value.
    const Key* key = findKey(name);
    if (!key)
        return {};
    if (const auto* member = std::get_if<Flag>(&key->kind))
        return flagText(this->**member);
    if (const auto* number = std::get_if<Number>(&key->kind))
        return QString::number(this->*(number->member));
    return this->*(std::get<Text>(key->kind).member);
}

bool StationConfig::setValue(const QString& name, const QString& text, QString* error)
{
    const Key* key = findKey(name);
    if (!key)
        return fail(
            error,
            QStringLiteral("%1: no such key (%2)").arg(name, keys().join(QStringLiteral(", "))));
    if (const auto* member = std::get_if<Flag>(&key->kind)) {
        const auto on = flag(text);
        if (!on)
            return fail(error, QStringLiteral("%1: \"%2\" is not true or false").arg(name, text));
        this->** member = *on;
        return true;
    }
    if (const auto* number = std::get_if<Number>(&key->kind)) {
        bool ok = false;
        // The range is inclusive: archive/keep_days takes " 30 " as 30 but refuses 0, while
        // remote/idle_view_minutes accepts 0.
        const int value = text.trimmed().toInt(&ok);
        if (!ok || value < number->minimum || value > number->maximum)
            return fail(error, QStringLiteral("%1: \"%2\" is not a whole number from %3 to %4")
                                   .arg(name, text)
                                   .arg(number->minimum)
                                   .arg(number->maximum));
        this->*(number->member) = value;
        return true;
    }
    const Text& textKey = std::get<Text>(key->kind);
    // Texts are stored trimmed, and the check sees the same trimmed text.
    const QString trimmed = text.trimmed();
    if (textKey.check) {
        const QString problem = textKey.check(trimmed);
        if (!problem.isEmpty())
            return fail(error, QStringLiteral("%1: %2").arg(name, problem));
    }
    this->*(textKey.member) = trimmed;
    return true;
}

bool StationConfig::parseView(const QString& text, View* view, QString* error)
{
    // "3,-2,5" gives pan 3, tilt -2 and zoom 5; "3,-2" or "11,0,0" fails with the same message.
    const QStringList parts = text.split(QLatin1Char(','));
    const auto bad = [&] {
        return fail(error, QStringLiteral("\"%1\" is not pan,tilt,zoom steps (pan and tilt -10 to "
                                          "10, zoom 0 to 10)")
                               .arg(text));
    };
    if (parts.size() != 3)
        return bad();
    int steps[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        steps[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return bad();
    }
    const View parsed{steps[0], steps[1], steps[2]};
    if (parsed.pan < -10 || parsed.pan > 10 || parsed.tilt < -10 || parsed.tilt > 10 ||
        parsed.zoom < 0 || parsed.zoom > 10)
        return bad();
    // view may be null when only validation is wanted, as in checkView.
    if (view)
        *view = parsed;
    return true;
}

StationConfig StationConfig::read(const QString& dataDirectory, QString* error)
{
    StationConfig config;
    const QString path = filePath(dataDirectory);
    // A missing file is not an error: every option keeps its default and error is left untouched.
    if (!QFileInfo::exists(path))
        return config;
    QFile file(path);
    QStringList problems;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        problems << QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
    const QHash<QString, QString> values = readValues(file);
    // Known keys are applied in table order; a bad value keeps that option's default, adds one
    // line to the problems and does not stop the rest.
    for (const QString& key : keys()) {
        const auto found = values.constFind(key);
        if (found == values.constEnd())
            continue;
        QString problem;
        if (!config.setValue(key, *found, &problem))
            problems << QStringLiteral("%1: %2").arg(path, problem);
    }
    // Once the file exists, error is always set, to an empty text when nothing was wrong.
    if (error)
        *error = problems.join(QLatin1Char('\n'));
    return config;
}

// Keys the station does not know (a newer version's, a hand's) are kept.
bool StationConfig::write(const QString& dataDirectory, QString* error) const
{
    const QString path = filePath(dataDirectory);
    QHash<QString, QString> values;
    QFile existing(path);
    // A missing or unreadable file just leaves no unknown keys to keep.
    if (existing.open(QIODevice::ReadOnly | QIODevice::Text))
        values = readValues(existing);
    // Known keys come first in table order, then the unknown ones in QHash iteration order, which
    // is not fixed between runs.
    QStringList order = keys();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!order.contains(it.key()))
            order << it.key();
    }
    // Current values replace whatever the file held for known keys; unknown keys keep their
    // unescaped text and are quoted again below.
    for (const QString& key : keys())
        values.insert(key, value(key));

    QMap<QString, QStringList> sections;
    QStringList sectionOrder;
    for (const QString& key : order) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QStringLiteral("General") : key.left(slash);
        if (!sectionOrder.contains(section))
            sectionOrder << section;
        // A key without a slash has slash -1, so mid(0) keeps the whole name under [General],
        // which readValues reads back without a prefix.
        sections[section] << key.mid(slash + 1) + QLatin1Char('=') + quoted(values.value(key));
    }
    QString text;
    for (const QString& section : sectionOrder) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        // Sections appear in the order their first key came up, separated by a blank line.
        text += QLatin1Char('[') + section + QLatin1String("]\n") +
                sections[section].join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    QString reason;
    // The text is encoded as UTF-8 to match the decoding in readValues and written through
    // AtomicFile with mode 0600.
    if (AtomicFile::write(path, text.toUtf8(), 0600, &reason))
        return true;
    if (error)
        *error = QStringLiteral("%1 cannot be written: %2").arg(path, reason);
    return false;
}

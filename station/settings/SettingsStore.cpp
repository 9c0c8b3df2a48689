/*
 * Loads and saves the four settings structures through SettingsRecordFile, pairing each record
 * position with a pointer to the member that holds it. For every file, fieldRefs lists member
 * pointers in exactly the order of SettingsSchema::fields, and applyRecords and toRecords walk the
 * two lists side by side by index. Readers parse the file and assign what they can; writers copy
 * the settings, turn each member into a record and hand the list to SettingsRecordFile::write.
 * setRecord ties the two together: it reads a file, changes one position and writes the whole file
 * back through the matching writer.
 */
#include "station/settings/SettingsStore.h"

#include "station/settings/PwdScramble.h"
#include "station/settings/SettingsRecordFile.h"

#include <limits>
#include <variant>

namespace {

using FieldRef = std::variant<QString*, qint16*, int*>;

// The pointer type picks the variant alternative, so QString members become texts and qint16 or
// int members become numbers; position i must match field i of the schema.
QList<FieldRef> fieldRefs(UploadSettings& s)
{
    return {&s.CAM1_AVIAddr, &s.CAM1_bmpAddr, &s.CAM1_jpgAddr,     &s.ftp1_Addr,
            &s.ftp1_id,      &s.ftp1_pwd,     &s.CAM1_Remote_Addr, &s.Remote1_dir,
            &s.Proxy1_Addr,  &s.Proxy1_Port,  &s.Proxy1_en,        &s.Cycle_Time1,
            &s.Cycle_Time2,  &s.WAV1_Addr,    &s.WAV1_Remote_Addr, &s.AVI_up,
            &s.WAV_up,       &s.DialUpName,   &s.DialUpUser,       &s.DialUpPass,
            &s.Tx_status,    &s.ExcTimeOut,   &s.OpenURLPass};
}

QList<FieldRef> fieldRefs(TimerSettings& s)
{
    return {&s.OnDay,          &s.OnTime,        &s.OffDay,
            &s.OffTime,        &s.OnTimerActive, &s.EveryDayTimerActive,
            &s.LoopTimeActive, &s.LoopTime,      &s.LoopIntervalTime};
}

QList<FieldRef> fieldRefs(PointInfo& p)
{
    return {&p.CAM1_point, &p.Shot_Time};
}

QList<FieldRef> fieldRefs(ScreenSettings& s)
{
    return {&s.DriverIndex, &s.NetworkChoice, &s.JpegReduction, &s.ExternalControl};
}

// Blanks only, as the station always trimmed them; other white space is part
// of the password.
QString trimBlanks(const QString& text)
{
    // Only U+0020 is removed: "  ab\t " becomes "ab\t", because the trailing loop stops at the
    // tab.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// Takes a record's text into its setting; false when an integer setting
// gets something that is not a number (the setting then stays as it was).
bool assign(const SettingsField& field, const QString& text, const FieldRef& ref)
{
    // A string member accepts any text; a Password is passed through Pwd_Scramble with "RESET" so
    // the member holds clear text.
    if (auto* string = std::get_if<QString*>(&ref)) {
        **string = field.kind == SettingsFieldKind::Password
                       ? Pwd_Scramble(QStringLiteral("RESET"), text)
                       : text;
        return true;
    }
    // Numbers go through the record file's 16-bit parser even for int members, so "40000" is
    // refused here and the member keeps its value.
    const auto number = SettingsRecordFile::toInteger(text);
    if (!number)
        return false;
    if (auto* small = std::get_if<qint16*>(&ref))
        **small = *number;
    else
        **std::get_if<int*>(&ref) = *number;
    return true;
}

void applyRecords(SettingsFileId file, const QList<SettingsRecord>& records,
                  const QList<FieldRef>& refs)
{
    const QList<SettingsField>& fields = SettingsSchema::fields(file);
    // Only positions present in both lists are applied: a timer.txt of five records sets the first
    // five of nine settings and leaves the last four as they were; records past the schema are
    // ignored.
    const qsizetype count = std::min(fields.size(), records.size());
    for (qsizetype i = 0; i < count; ++i) {
        // An invalid record or a refused number skips only its own position; the records after it
        // still land on their own settings, because matching is by index and the result of assign
        // is dropped.
        if (records.at(i).valid)
            assign(fields.at(i), records.at(i).value, refs.at(i));
    }
}

SettingsRecord toRecord(const SettingsField& field, const FieldRef& ref)
{
    SettingsRecord record;
    record.key = field.key;
    // Passwords are trimmed of blanks and scrambled with "SET", so the file holds the scrambled
    // form while readUpload hands back clear text.
    if (auto* string = std::get_if<QString*>(&ref)) {
        record.value = field.kind == SettingsFieldKind::Password
                           ? Pwd_Scramble(QStringLiteral("SET"), trimBlanks(**string))
                           : **string;
        return record;
    }
    if (auto* small = std::get_if<qint16*>(&ref))
        record.value = QString::number(**small);
    else
        record.value = QString::number(**std::get_if<int*>(&ref));
    // Integer fields are written bare and IntegerText quoted, so Proxy1_en = 1 becomes 1 while
    // DriverIndex = 2 becomes "2".
    record.quoted = field.kind != SettingsFieldKind::Integer;
    return record;
}

QList<SettingsRecord> toRecords(SettingsFileId file, const QList<FieldRef>& refs)
{
    const QList<SettingsField>& fields = SettingsSchema::fields(file);
    QList<SettingsRecord> records;
    // Records follow the schema's count and order, so every file is written whole even when the
    // settings came from a short file.
    for (qsizetype i = 0; i < fields.size(); ++i)
        records.append(toRecord(fields.at(i), refs.at(i)));
    return records;
}

// Stores the message only when the caller asked for one, and returns false so callers can write
// return fail(...).
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

SettingsStore::SettingsStore(QString dataDirectory) : m_dataDirectory(std::move(dataDirectory)) {}

QString SettingsStore::filePath(SettingsFileId file) const
{
    return m_dataDirectory + QLatin1Char('/') + SettingsSchema::fileName(file);
}

void SettingsStore::readTimer(TimerSettings& settings) const
{
    // A missing or unreadable file leaves every setting as it was and reports nothing; parse
    // problems are not collected.
    if (const auto records = SettingsRecordFile::read(filePath(SettingsFileId::Timer)))
        applyRecords(SettingsFileId::Timer, *records, fieldRefs(settings));
}

void SettingsStore::readPoint(PointInfo& point) const
{
    if (const auto records = SettingsRecordFile::read(filePath(SettingsFileId::Point)))
        applyRecords(SettingsFileId::Point, *records, fieldRefs(point));
}

void SettingsStore::readUpload(UploadSettings& settings) const
{
    if (const auto records = SettingsRecordFile::read(filePath(SettingsFileId::Upload)))
        applyRecords(SettingsFileId::Upload, *records, fieldRefs(settings));
}

bool SettingsStore::readScreen(ScreenSettings& settings, QString* error) const
{
    const QString path = filePath(SettingsFileId::Screen);
    const auto records = SettingsRecordFile::read(path, nullptr, error);
    if (!records)
        return false;
    const QList<SettingsField>& fields = SettingsSchema::fields(SettingsFileId::Screen);
    // Unlike the other readers, a short gamenset.txt is an error: three records against four
    // fields gives "<path>: 3 records, 4 expected".
    if (records->size() < fields.size())
        return fail(error, QStringLiteral("%1: %2 records, %3 expected")
                               .arg(path)
                               .arg(records->size())
                               .arg(fields.size()));
    // Work on a copy so a failure at any position leaves the caller's settings untouched; the copy
    // is committed only after all four positions parsed.
    ScreenSettings loaded = settings;
    const QList<FieldRef> refs = fieldRefs(loaded);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (!records->at(i).valid || !assign(fields.at(i), records->at(i).value, refs.at(i)))
            return fail(error,
                        QStringLiteral("%1: line %2 does not hold a number").arg(path).arg(i + 1));
    }
    settings = loaded;
    return true;
}

bool SettingsStore::writeUpload(const UploadSettings& settings, QString* error) const
{
    // fieldRefs needs non-const members, so each writer works on a copy; toRecord only reads
    // through the pointers.
    UploadSettings copy = settings;
    return SettingsRecordFile::write(filePath(SettingsFileId::Upload),
                                     toRecords(SettingsFileId::Upload, fieldRefs(copy)),
                                     UploadFileMode, error);
}

bool SettingsStore::writeTimer(const TimerSettings& settings, QString* error) const
{
    TimerSettings copy = settings;
    return SettingsRecordFile::write(filePath(SettingsFileId::Timer),
                                     toRecords(SettingsFileId::Timer, fieldRefs(copy)), FileMode,
                                     error);
}

bool SettingsStore::writePoint(const PointInfo& point, PointKey key, QString* error) const
{
    PointInfo copy = point;
    QList<SettingsRecord> records = toRecords(SettingsFileId::Point, fieldRefs(copy));
    // Index 1 exists because point.txt's schema has two fields; only the key changes, the value
    // stays Shot_Time.
    records[1].key = key == PointKey::LiveCycle ? SettingsSchema::shotTimeKeyLiveCycle()
                                                : SettingsSchema::shotTimeKeyLocationButton();
    // The live cycle rewrites the file every shot; the location button
    // saves the camera's place as a setting.
    const auto durability = key == PointKey::LiveCycle ? AtomicFile::Durability::Replaced
                                                       : AtomicFile::Durability::Flushed;
    return SettingsRecordFile::write(filePath(SettingsFileId::Point), records, FileMode, error,
                                     durability);
}

bool SettingsStore::writeScreen(const ScreenSettings& settings, QString* error) const
{
    ScreenSettings copy = settings;
    // The file's integers are 16-bit; a wider value would be written but
    // refused by the next start-up.
    for (const FieldRef& ref : fieldRefs(copy)) {
        // Every value is checked before anything is written, so 40000 stops the write with the
        // value named and the old file stays as it was.
        const int value = **std::get_if<int*>(&ref);
        if (value < std::numeric_limits<qint16>::min() ||
            value > std::numeric_limits<qint16>::max())
            return fail(error, QStringLiteral("%1: %2 does not fit a 16-bit integer")
                                   .arg(filePath(SettingsFileId::Screen))
                                   .arg(value));
    }
    return SettingsRecordFile::write(filePath(SettingsFileId::Screen),
                                     toRecords(SettingsFileId::Screen, fieldRefs(copy)), FileMode,
                                     error);
}

namespace {

template <class Settings>
bool setAndCheck(Settings& settings, SettingsFileId file, int position, const QString& value,
                 QString* error)
{
    // position is 1-based and already bounded by setRecord, so position - 1 indexes both the
    // schema and the member list.
    const SettingsField& field = SettingsSchema::fields(file).at(position - 1);
    const FieldRef ref = fieldRefs(settings).at(position - 1);
    // Texts go in as typed; the writer trims and scrambles a password.
    if (auto* string = std::get_if<QString*>(&ref)) {
        **string = value;
        return true;
    }
    // A bad number returns false, so the caller's && never reaches the writer and the file is left
    // as it was.
    if (!assign(field, value, ref))
        return fail(error, QStringLiteral("record %1 (%2) takes a whole number from -32768 to "
                                          "32767, not \"%3\"")
                               .arg(position)
                               .arg(field.name, value));
    return true;
}

} // namespace

bool SettingsStore::setRecord(SettingsFileId file, int position, const QString& value,
                              QString* error) const
{
    // Bounds come from the schema: timer.txt has nine records, so positions 1 to 9 are taken and 0
    // or 10 is refused before anything is read.
    const qsizetype count = SettingsSchema::fields(file).size();
    if (position < 1 || position > count)
        return fail(error, QStringLiteral("%1 has records 1 to %2, not %3")
                               .arg(SettingsSchema::fileName(file))
                               .arg(count)
                               .arg(position));
    switch (file) {
    case SettingsFileId::Upload: {
        UploadSettings settings;
        // Starts from defaults and loads what the file holds, so a missing or short file is
        // rewritten with defaults in the unread positions; passwords come back clear, so the
        // writer scrambles them again unchanged.
        readUpload(settings);
        return setAndCheck(settings, file, position, value, error) && writeUpload(settings, error);
    }
    case SettingsFileId::Timer: {
        TimerSettings settings;
        readTimer(settings);
        return setAndCheck(settings, file, position, value, error) && writeTimer(settings, error);
    }
    case SettingsFileId::Point: {
        PointInfo point;
        readPoint(point);
        // point.txt is read a second time only to see which spelling its second key has; a missing
        // file, a one-record file or any other key selects the live-cycle key and its durability.
        const auto records = SettingsRecordFile::read(filePath(file));
        const bool byButton = records && records->size() >= 2 &&
                              records->at(1).key == SettingsSchema::shotTimeKeyLocationButton();
        return setAndCheck(point, file, position, value, error) &&
               writePoint(point, byButton ? PointKey::LocationButton : PointKey::LiveCycle, error);
    }
    case SettingsFileId::Screen:
        break;
    }
    // A broken gamenset.txt is what a hand edit mends: keep what can be read.
    ScreenSettings settings;
    // applyRecords rather than readScreen: a record that cannot be read keeps its
    // default-constructed value instead of failing the whole edit.
    if (const auto records = SettingsRecordFile::read(filePath(file)))
        applyRecords(file, *records, fieldRefs(settings));
    return setAndCheck(settings, file, position, value, error) && writeScreen(settings, error);
}

QString SettingsStore::shotTime(const QDateTime& at)
{
    // Two blanks separate date and time, giving a 20-character text.
    return at.toString(QStringLiteral("yyyy/MM/dd  HH:mm:ss"));
}

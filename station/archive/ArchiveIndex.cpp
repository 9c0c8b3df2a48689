/*
 * Converts a day's archive index between memory and its JSON file. addShot keeps the shot list
 * sorted by time with at most one entry per time. toJson and fromJson map the fields to the keys
 * "time", "file", "size", "thumbnail" and "thumbnail_size", and fromJson accepts only documents
 * that carry the station's generator mark and a valid ISO day. read and write add the folder path,
 * a size cap and an atomic, flushed replace on top of these conversions.
 */
#include "station/archive/ArchiveIndex.h"

#include "base/AtomicFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

// An index larger than this is no index of ours (1,440 shots take ~150 kB).
constexpr qint64 MaxIndexBytes = 4 * 1024 * 1024;

// Sets the optional error text and returns false, so each failure is one return statement.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

void ArchiveIndex::addShot(const Shot& shot)
{
    // Binary search on the "HH:mm" strings. Zero-padded times sort the same as text and as time,
    // so "07:10" lands after "07:00" and before "10:00". An equal time replaces the old entry
    // instead of adding a second one.
    auto at = std::lower_bound(shots.begin(), shots.end(), shot.time,
                               [](const Shot& s, const QString& time) { return s.time < time; });
    if (at != shots.end() && at->time == shot.time)
        *at = shot;
    else
        shots.insert(at, shot);
}

bool ArchiveIndex::hasShot(const QString& time) const
{
    // A plain scan, so it works even on a list read from a file whose shots are out of order.
    return std::any_of(shots.begin(), shots.end(), [&](const Shot& s) { return s.time == time; });
}

QByteArray ArchiveIndex::toJson() const
{
    QJsonArray list;
    for (const Shot& shot : shots) {
        list.append(QJsonObject{{QStringLiteral("time"), shot.time},
                                {QStringLiteral("file"), shot.file},
                                {QStringLiteral("size"), shot.size},
                                {QStringLiteral("thumbnail"), shot.thumbnail},
                                {QStringLiteral("thumbnail_size"), shot.thumbnailSize}});
    }
    // "day" is written in ISO form, the same form fromJson parses. The generator mark written here
    // is what later lets read accept the file as ours.
    QJsonObject root{{QStringLiteral("generator"), Generator},
                     {QStringLiteral("day"), day.toString(Qt::ISODate)},
                     {QStringLiteral("place"), place},
                     {QStringLiteral("shots"), list}};
    // The timelapse key is written only once a time-lapse exists. fromJson treats a missing or
    // empty object as none, so a round trip keeps nullopt.
    if (timelapse) {
        root.insert(QStringLiteral("timelapse"),
                    QJsonObject{{QStringLiteral("file"), timelapse->file},
                                {QStringLiteral("size"), timelapse->size},
                                {QStringLiteral("frames"), timelapse->frames},
                                {QStringLiteral("fps"), timelapse->fps}});
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ArchiveIndex::fromJson(const QByteArray& json, ArchiveIndex* index, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Anything that is not a JSON object fails, including an array or a parse error; for a parse
    // error the reason comes from Qt's message.
    if (!document.isObject())
        return fail(error, QStringLiteral("not JSON: %1").arg(parseError.errorString()));
    const QJsonObject root = document.object();
    // A valid JSON file without exactly this generator string is refused, which is how folders
    // made by others are left alone.
    if (root.value(QStringLiteral("generator")).toString() != Generator)
        return fail(error, QStringLiteral("not an index of the station's archive"));
    ArchiveIndex result;
    // The result is built in a local and copied into *index only at the end, so a refused document
    // leaves the caller's index untouched.
    result.day = QDate::fromString(root.value(QStringLiteral("day")).toString(), Qt::ISODate);
    if (!result.day.isValid())
        return fail(error, QStringLiteral("no valid day"));
    result.place = root.value(QStringLiteral("place")).toString();
    // Shots are taken in the file's order without re-sorting. A missing key gives an empty string
    // or 0, and a missing "shots" gives an empty list.
    for (const QJsonValue& value : root.value(QStringLiteral("shots")).toArray()) {
        const QJsonObject shot = value.toObject();
        result.shots.append({shot.value(QStringLiteral("time")).toString(),
                             shot.value(QStringLiteral("file")).toString(),
                             shot.value(QStringLiteral("size")).toInteger(),
                             shot.value(QStringLiteral("thumbnail")).toString(),
                             shot.value(QStringLiteral("thumbnail_size")).toInteger()});
    }
    // toObject yields an empty object for an absent or non-object value, which keeps timelapse
    // unset.
    const QJsonObject video = root.value(QStringLiteral("timelapse")).toObject();
    if (!video.isEmpty()) {
        result.timelapse = Timelapse{video.value(QStringLiteral("file")).toString(),
                                     video.value(QStringLiteral("size")).toInteger(),
                                     video.value(QStringLiteral("frames")).toInt(),
                                     video.value(QStringLiteral("fps")).toInt()};
    }
    *index = std::move(result);
    return true;
}

bool ArchiveIndex::read(const QString& dayDirectory, ArchiveIndex* index, QString* error)
{
    QFile file(dayDirectory + QLatin1Char('/') + FileName);
    // A missing file fails here with the system's message, so callers can read "false" as "not an
    // index of ours".
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.fileName() + QStringLiteral(": ") + file.errorString());
    // A file over 4 MiB is refused before any reading. Reading at most that many bytes guards
    // against a file that grows between the check and the read.
    if (file.size() > MaxIndexBytes)
        return fail(error, file.fileName() + QStringLiteral(": too large for an index"));
    QString why;
    // The JSON reason is prefixed with the file name so the caller's message says which day
    // failed.
    if (!fromJson(file.read(MaxIndexBytes), index, &why))
        return fail(error, file.fileName() + QStringLiteral(": ") + why);
    return true;
}

bool ArchiveIndex::write(const QString& dayDirectory, QString* error) const
{
    // Flushed durability, unlike the send queue. A day's index has to survive a power cut, and
    // write replaces the file as a whole with mode 0644.
    return AtomicFile::write(dayDirectory + QLatin1Char('/') + FileName, toJson(), 0644, error,
                             AtomicFile::Durability::Flushed);
}

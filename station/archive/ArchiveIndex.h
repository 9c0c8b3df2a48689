#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// One day of the archive as its index.json tells it: the shots' times, file
// names and sizes, the place from point.txt, and the time-lapse once it is
// made. The web page builds the day from it, so the host needs no directory
// listing; the clean-up takes a folder for ours only when this file, with
// our generator's mark, lies in it.
struct ArchiveIndex
{
    static inline const QString FileName = QStringLiteral("index.json");
    static inline const QString Generator = QStringLiteral("halvex3-archive");

    struct Shot
    {
        // "07:10", the slot on the archive's grid.
        QString time;
        QString file;
        qint64 size = 0;
        QString thumbnail;
        qint64 thumbnailSize = 0;
        bool operator==(const Shot&) const = default;
    };
    struct Timelapse
    {
        QString file;
        qint64 size = 0;
        int frames = 0;
        int fps = 0;
        bool operator==(const Timelapse&) const = default;
    };

    QDate day;
    QString place;
    // In time order, one per slot.
    QList<Shot> shots;
    std::optional<Timelapse> timelapse;

    // Puts a shot in its place by time, replacing one of the same time.
    void addShot(const Shot& shot);
    bool hasShot(const QString& time) const;

    QByteArray toJson() const;
    // False, with the reason, when the text is not an index of ours.
    static bool fromJson(const QByteArray& json, ArchiveIndex* index, QString* error = nullptr);
    // The index.json of a day folder; false when it is missing or not ours.
    static bool read(const QString& dayDirectory, ArchiveIndex* index, QString* error = nullptr);
    // Replaces the folder's index.json as a whole, flushed to the disk: the
    // archive is kept for days, so a power cut must not leave it empty.
    bool write(const QString& dayDirectory, QString* error = nullptr) const;

    bool operator==(const ArchiveIndex&) const = default;
};

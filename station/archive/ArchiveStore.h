#pragma once

#include "station/archive/ArchiveClock.h"
#include "station/archive/ArchiveIndex.h"
#include "station/archive/Thumbnailer.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The archive's tree in the data directory: archive/YYYY-MM-DD/ holds each
// kept shot as HHMM.jpg with its thumbnail HHMM_t.jpg, the day's index.json
// and, once made, timelapse.webm. On the LAN channel this tree is what the
// web server serves; on the internet channel it is what is sent.
class ArchiveStore
{
public:
    static inline const QString FolderName = QStringLiteral("archive");
    static inline const QString TimelapseName = QStringLiteral("timelapse.webm");

    explicit ArchiveStore(const QString& dataDirectory);

    QString root() const { return m_root; }
    QString dayDirectory(const QDate& day) const;

    // The files one archive shot added, as paths relative to root(), in the
    // order they are to be published: the picture, its thumbnail, the index.
    struct Added
    {
        QStringList files;
    };
    // Files the shot's JPEG under its slot, makes its thumbnail and replaces
    // the day's index.json. The thumbnail is made first, so a damaged JPEG
    // leaves the day as it was.
    bool add(const ArchiveClock::Slot& slot, const QByteArray& jpeg, const QString& place,
             int thumbnailWidth, Added* added = nullptr, QString* error = nullptr);
    bool has(const ArchiveClock::Slot& slot) const;

    // The days whose folder holds an index of ours, oldest first.
    QList<QDate> days() const;

    // Whether a day is past keepDays as seen on `today`: today and the
    // keepDays - 1 days before it are kept.
    static bool expired(const QDate& day, const QDate& today, int keepDays);
    struct Pruned
    {
        int files = 0;
        QStringList folders;
        // Expired days are left for another call.
        bool more = false;
        QStringList problems;
    };
    // Removes expired days, at most maxFiles files in one call, oldest day
    // first; the index goes last, so a day half removed is still known as
    // ours. A folder without our index is never touched.
    Pruned prune(const QDate& today, int keepDays, int maxFiles);

    // Removes one day of ours, at most maxFiles files, its index last and
    // then its folder. The clean-up of the internet channel takes a day off
    // the server first and then calls this for it alone.
    Pruned removeDay(const QDate& day, int maxFiles);

    // The bytes the archive takes on the disk, for the settings window.
    qint64 bytesUsed() const;

private:
    QString m_root;
    Thumbnailer m_thumbnailer;
};

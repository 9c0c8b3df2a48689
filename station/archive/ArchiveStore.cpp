/*
 * Stores archive shots in dated folders under the data directory and removes expired days. add
 * makes a thumbnail, writes both pictures, then updates the folder's index and reports the files
 * to queue. days, has, prune and removeDay treat a folder as the station's only when its index
 * reads as ours and names the folder's own day. prune spends a shared budget of file removals
 * across the oldest days.
 */
#include "station/archive/ArchiveStore.h"

#include "base/AtomicFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

ArchiveStore::ArchiveStore(const QString& dataDirectory)
    : m_root(dataDirectory + QLatin1Char('/') + FolderName)
{}

QString ArchiveStore::dayDirectory(const QDate& day) const
{
    return m_root + QLatin1Char('/') + ArchiveClock::dayName(day);
}

bool ArchiveStore::add(const ArchiveClock::Slot& slot, const QByteArray& jpeg, const QString& place,
                       int thumbnailWidth, Added* added, QString* error)
{
    if (slot.isNull())
        return fail(error, QStringLiteral("no slot"));
    QByteArray thumbnail;
    QString why;
    // The thumbnail is made first, so a JPEG that cannot be decoded writes nothing to disk.
    if (!m_thumbnailer.make(jpeg, thumbnailWidth, &thumbnail, &why))
        return fail(error, QStringLiteral("shot not archived: %1").arg(why));

    const QString directory = dayDirectory(slot.day);
    ArchiveIndex index;
    // An existing index must read as ours. If it cannot be read, add refuses the shot instead of
    // overwriting the file.
    if (QFileInfo::exists(directory + QLatin1Char('/') + ArchiveIndex::FileName)) {
        // A folder of that name that someone else made stays theirs.
        if (!ArchiveIndex::read(directory, &index, &why))
            return fail(error, QStringLiteral("shot not archived: %1").arg(why));
    } else {
        // Only a new folder gets its day set from the slot. mkpath also creates the archive root
        // on the first shot.
        if (!QDir().mkpath(directory))
            return fail(error, QStringLiteral("%1: cannot be made").arg(directory));
        index.day = slot.day;
    }

    const QString base = slot.baseName();
    const QString jpegName = base + QStringLiteral(".jpg");
    const QString thumbnailName = base + QStringLiteral("_t.jpg");
    // Both pictures are written before the index, so the index never names a file that is not yet
    // on disk. A failed picture write leaves the old index as it was.
    if (!AtomicFile::write(directory + QLatin1Char('/') + jpegName, jpeg, 0644, error) ||
        !AtomicFile::write(directory + QLatin1Char('/') + thumbnailName, thumbnail, 0644, error))
        return false;
    index.place = place;
    // The time key uses "HH:mm" while file names use "HHmm", so the slot at ten past seven becomes
    // "07:10" and 0710.jpg.
    index.addShot({slot.time.toString(QStringLiteral("HH:mm")), jpegName, jpeg.size(),
                   thumbnailName, thumbnail.size()});
    if (!index.write(directory, error))
        return false;
    if (added) {
        const QString day = slot.dayName() + QLatin1Char('/');
        // Pictures come before index.json, which is the order ArchiveQueue::add needs to send the
        // index last.
        added->files = {day + jpegName, day + thumbnailName, day + ArchiveIndex::FileName};
    }
    return true;
}

bool ArchiveStore::has(const ArchiveClock::Slot& slot) const
{
    ArchiveIndex index;
    // A null slot, a missing or foreign index, or an unlisted time each give false.
    return !slot.isNull() && ArchiveIndex::read(dayDirectory(slot.day), &index) &&
           index.hasShot(slot.time.toString(QStringLiteral("HH:mm")));
}

QList<QDate> ArchiveStore::days() const
{
    QList<QDate> result;
    // Name order equals date order for "yyyy-MM-dd", so days come back oldest first.
    const QStringList names = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QDate day = QDate::fromString(name, QStringLiteral("yyyy-MM-dd"));
        ArchiveIndex index;
        // A folder is listed only when its name parses as a date and its own index names that same
        // day, so a copied or renamed folder is skipped.
        if (day.isValid() && ArchiveIndex::read(m_root + QLatin1Char('/') + name, &index) &&
            index.day == day)
            result.append(day);
    }
    return result;
}

bool ArchiveStore::expired(const QDate& day, const QDate& today, int keepDays)
{
    // With keepDays 7, a day seven days before today is expired and one six days before is kept.
    // keepDays 0 expires today as well, and a future day gives a negative count and stays.
    return day.daysTo(today) >= keepDays;
}

ArchiveStore::Pruned ArchiveStore::prune(const QDate& today, int keepDays, int maxFiles)
{
    Pruned pruned;
    for (const QDate& day : days()) {
        // Days are oldest first, so the first day still kept means every later day is kept too.
        if (!expired(day, today, keepDays))
            break;
        // The budget left over is passed on, so all days together remove at most maxFiles files.
        const Pruned step = removeDay(day, maxFiles - pruned.files);
        pruned.files += step.files;
        pruned.folders += step.folders;
        pruned.problems += step.problems;
        if (step.more) {
            pruned.more = true;
            break;
        }
    }
    return pruned;
}

ArchiveStore::Pruned ArchiveStore::removeDay(const QDate& day, int maxFiles)
{
    Pruned pruned;
    QDir directory(dayDirectory(day));
    ArchiveIndex index;
    // A folder without our index, or whose index names another day, is not touched at all.
    if (!ArchiveIndex::read(directory.path(), &index) || index.day != day)
        return pruned;
    const QStringList names = directory.entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Hidden and system files are removed too, so that the folder can become empty.
    for (const QString& name : names) {
        if (name == ArchiveIndex::FileName)
            continue;
        // The index is removed only after every other file. A day cut short by the budget
        // therefore still reads as ours, and the next prune resumes it.
        if (pruned.files >= maxFiles) {
            pruned.more = true;
            return pruned;
        }
        if (directory.remove(name))
            ++pruned.files;
        else
            pruned.problems.append(directory.filePath(name) +
                                   QStringLiteral(": cannot be removed"));
    }
    if (pruned.files >= maxFiles) {
        pruned.more = true;
        return pruned;
    }
    // If the index cannot be removed, the folder is left for the next prune. The removed index
    // counts as one file.
    if (!directory.remove(ArchiveIndex::FileName)) {
        pruned.problems.append(directory.filePath(ArchiveIndex::FileName) +
                               QStringLiteral(": cannot be removed"));
        return pruned;
    }
    ++pruned.files;
    // A subfolder someone put there keeps the folder.
    if (QDir(m_root).rmdir(ArchiveClock::dayName(day)))
        pruned.folders.append(ArchiveClock::dayName(day));
    else
        pruned.problems.append(directory.path() + QStringLiteral(": not empty, left"));
    return pruned;
}

qint64 ArchiveStore::bytesUsed() const
{
    qint64 total = 0;
    // Counts every file below the archive root, subfolders and hidden files included, whether or
    // not its folder is one of ours.
    QDirIterator it(m_root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

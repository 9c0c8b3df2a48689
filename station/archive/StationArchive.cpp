/*
 * Drives the archive from the live cycle. afterShot() runs for each shot: on the first it looks
 * for a day left unfinished, then files a shot that falls on the grid into the store, queues its
 * files on the internet channel and, on the LAN channel, prunes old days locally. sendNext() runs
 * after the live transfer and either sends the queue's head or takes one step of the server's
 * clean-up. Days for a time-lapse reach the builder one at a time through m_timelapseDays,
 * triggered by a later day's shot, the midnight timer or catchUp(); a finished video is queued
 * like the pictures. The queue is loaded in the constructor and saved as it changes, so it
 * outlives a restart.
 */
#include "station/archive/StationArchive.h"

#include "base/EventLog.h"
#include "station/archive/RemoteArchive.h"
#include "station/settings/UploadSettings.h"

#include <QFile>

namespace {

// No published picture comes near this; a larger file is not archived.
constexpr qint64 MaxShotBytes = 64 * 1024 * 1024;
// Local removal of a day the server no longer has: its files at once.
constexpr int WholeDay = 1 << 20;

} // namespace

StationArchive::StationArchive(const QString& dataDirectory, UploadTransport* transport,
                               QObject* parent)
    : QObject(parent), m_dataDirectory(dataDirectory), m_transport(transport),
      m_store(dataDirectory), m_queue(dataDirectory)
{
    m_queue.load();
    m_midnight.setSingleShot(true);
    // When the timer fires but the clock still reads m_day (it fired early, or the clock was set
    // back), the timer is armed again instead of ending the day.
    connect(&m_midnight, &QTimer::timeout, this, [this] {
        if (m_day.isValid() && m_clock().date() > m_day)
            finishDay(m_day);
        else
            armMidnight();
    });
    connect(&m_builder, &TimelapseBuilder::finished, this,
            [this](bool ok, int, const QString&) { timelapseEnded(ok); });
}

StationArchive::~StationArchive() = default;

void StationArchive::setConfig(const StationConfig& config)
{
    m_config = config;
    // The grid's spacing and the video's frame rate follow the config at once; keep_days and the
    // thumbnail width are read from m_config where they are used.
    m_grid.setEveryMinutes(config.archiveEveryMinutes);
    m_timelapseOptions.fps = config.archiveTimelapseFps;
}

void StationArchive::setTimelapseOptions(const TimelapseBuilder::Options& options)
{
    m_timelapseOptions = options;
    // The fps from setConfig wins over the options' own, whichever of the two setters is called
    // first.
    m_timelapseOptions.fps = m_config.archiveTimelapseFps;
}

qint64 StationArchive::bytesUsed(const QString& dataDirectory)
{
    return ArchiveStore(dataDirectory).bytesUsed();
}

void StationArchive::afterShot(const Shot& shot)
{
    // Both follow the latest shot: timelapseEnded reads the channel and removeRemotely counts
    // keep_days from this date.
    m_internet = shot.internet;
    m_today = shot.time.date();
    // std::exchange returns false only on the first call, so catchUp runs once for the object.
    if (!std::exchange(m_started, true))
        catchUp(shot.time.date());
    // The first shot dated 13 Dec after shots filed on 12 Dec starts the 12th's time-lapse, unless
    // midnight already did and cleared m_dayChanged.
    if (m_dayChanged && m_day.isValid() && shot.time.date() > m_day)
        finishDay(m_day);

    const ArchiveClock::Slot slot = m_grid.take(shot.time, shot.live, shot.periodMs);
    // After a restart within a slot the shot is there already.
    if (!slot.isNull() && !m_store.has(slot)) {
        QFile file(shot.jpegPath);
        QString error;
        ArchiveStore::Added added;
        // A file that cannot be opened or is over MaxShotBytes is not read, and the shot is only
        // logged.
        if (!file.open(QIODevice::ReadOnly) || file.size() > MaxShotBytes)
            error = shot.jpegPath + QStringLiteral(": cannot be read");
        else
            m_store.add(slot, file.readAll(), shot.place, m_config.archiveThumbnailWidth, &added,
                        &error);
        if (!added.files.isEmpty()) {
            EventLog::write(QStringLiteral("archive: %1").arg(added.files.first()));
            // A filed shot makes its day the one the midnight timer ends, and re-arms the timer
            // for that day's end.
            m_day = slot.day;
            m_dayChanged = true;
            armMidnight();
            if (shot.internet) {
                m_queue.add(added.files);
                if (!m_queue.save(&error))
                    EventLog::warning(QStringLiteral("archive: %1").arg(error));
            }
        } else {
            EventLog::warning(QStringLiteral("archive: %1").arg(error));
        }
    }
    // On the internet channel a day goes locally once it is off the server.
    if (!shot.internet)
        pruneLocally(shot.time.date());
}

// The first shot since the start: a day whose end the station missed (it was
// off at midnight) gets its time-lapse now.
void StationArchive::catchUp(const QDate& today)
{
    const QList<QDate> days = m_store.days();
    // Walks from the newest day back: days dated today or later are skipped, and the loop stops at
    // the first earlier day, whether or not it needs a video.
    for (auto day = days.rbegin(); day != days.rend(); ++day) {
        if (*day >= today)
            continue;
        ArchiveIndex index;
        // A day needs its video when it has shots and either no time-lapse or one with fewer
        // frames than shots: 96 shots against a 90-frame video means shots came after the video.
        if (ArchiveIndex::read(m_store.dayDirectory(*day), &index) && !index.shots.isEmpty() &&
            (!index.timelapse || index.timelapse->frames < index.shots.size()))
            finishDay(*day);
        break;
    }
    // m_day resumes from the newest day on disk up to today, so the midnight timer and the
    // day-change check still work after a restart.
    if (!days.isEmpty() && days.last() <= today)
        m_day = days.last();
}

void StationArchive::pruneLocally(const QDate& today)
{
    // Once m_cleanOn equals today, nothing is pruned until the date changes; keep_days below 1
    // turns removal off.
    if (m_cleanOn == today || m_config.archiveKeepDays < 1)
        return;
    const ArchiveStore::Pruned pruned =
        m_store.prune(today, m_config.archiveKeepDays, LocalFilesPerPeriod);
    for (const QString& folder : pruned.folders) {
        // Queued files of a removed day are dropped, so nothing of it is sent.
        m_queue.removeDay(folder);
        EventLog::write(QStringLiteral("archive: %1 removed (keep_days %2)")
                            .arg(folder)
                            .arg(m_config.archiveKeepDays));
    }
    for (const QString& problem : pruned.problems)
        EventLog::warning(QStringLiteral("archive: %1").arg(problem));
    if (!pruned.folders.isEmpty())
        m_queue.save();
    // more means expired files are left past this call's LocalFilesPerPeriod, so the next shot
    // prunes again the same day.
    if (!pruned.more)
        m_cleanOn = today;
}

bool StationArchive::sendNext(const UploadSettings& settings, bool liveSent)
{
    // Nothing happens in a period whose live picture did not go out.
    if (!liveSent || !m_transport)
        return false;
    // Files of a day removed meanwhile are not sent.
    while (!m_queue.isEmpty() && !QFile::exists(m_store.root() + QLatin1Char('/') + m_queue.head()))
        m_queue.removeHead();
    // The clean-up runs only on an empty queue, so queued files go out before any removal step.
    if (m_queue.isEmpty())
        return removeRemotely(settings);

    const QString file = m_queue.head();
    QString reason;
    const int result =
        RemoteArchive(settings, m_config).send(*m_transport, m_store.root(), file, &reason);
    QString line = QStringLiteral("archive upload: %1: result %2").arg(file).arg(result);
    if (!reason.isEmpty())
        line += QStringLiteral(": ") + reason;
    EventLog::write(line, result == 0 ? EventLog::Level::Info : EventLog::Level::Warning);
    // A file that failed stays first: the next period tries it again.
    if (result != 0)
        return false;
    // The head is removed only after a successful send, and the queue is saved at once.
    m_queue.removeHead();
    QString error;
    if (!m_queue.save(&error))
        EventLog::warning(QStringLiteral("archive: %1").arg(error));
    return true;
}

// One step of the server's clean-up: the oldest expired day loses up to a
// session's worth of files there; once none is left it goes locally too.
bool StationArchive::removeRemotely(const UploadSettings& settings)
{
    const QDate today = m_today;
    if (!today.isValid() || m_cleanOn == today || m_config.archiveKeepDays < 1)
        return false;
    QDate day;
    // days() is oldest first, so the first match is the oldest expired day; the day being built is
    // passed over. With keep_days 7 and today 20 Dec, the 14th to the 20th are kept and the 13th
    // is expired.
    for (const QDate& kept : m_store.days()) {
        if (ArchiveStore::expired(kept, today, m_config.archiveKeepDays) && kept != m_building) {
            day = kept;
            break;
        }
    }
    if (!day.isValid()) {
        // No expired day: the search waits for the next date.
        m_cleanOn = today;
        return false;
    }
    ArchiveIndex index;
    ArchiveIndex::read(m_store.dayDirectory(day), &index);
    // Each shot's picture and thumbnail, then the video if any, with the index last.
    QStringList files;
    for (const ArchiveIndex::Shot& shot : index.shots)
        files << shot.file << shot.thumbnail;
    if (index.timelapse)
        files << index.timelapse->file;
    files << ArchiveIndex::FileName;
    // Names removed in earlier sessions are dropped, so each session starts where the last
    // stopped; the list lives only in memory.
    files.removeIf([this](const QString& name) { return m_removedRemotely.contains(name); });

    const QString dayName = ArchiveClock::dayName(day);
    const RemoteArchive::Removal removal =
        RemoteArchive(settings, m_config).removeDay(dayName, files);
    m_removedRemotely += removal.removed;
    if (!removal.problem.isEmpty())
        EventLog::warning(
            QStringLiteral("archive: %1 on the server: %2").arg(dayName, removal.problem));
    if (!removal.done)
        return !removal.removed.isEmpty();
    m_removedRemotely.clear();
    // The day is gone from the server, so every local file goes in one call.
    const ArchiveStore::Pruned pruned = m_store.removeDay(day, WholeDay);
    for (const QString& problem : pruned.problems)
        EventLog::warning(QStringLiteral("archive: %1").arg(problem));
    m_queue.removeDay(dayName);
    m_queue.save();
    EventLog::write(QStringLiteral("archive: %1 removed from the server and here (keep_days %2)")
                        .arg(dayName)
                        .arg(m_config.archiveKeepDays));
    return true;
}

void StationArchive::finishDay(const QDate& day)
{
    if (!day.isValid())
        return;
    // Finishing m_day clears m_dayChanged, so a later shot does not finish the same day again.
    if (day == m_day)
        m_dayChanged = false;
    // A day already waiting or building is not added twice.
    if (!m_timelapseDays.contains(day) && day != m_building)
        m_timelapseDays.append(day);
    startNextTimelapse();
}

void StationArchive::armMidnight()
{
    if (!m_day.isValid())
        return;
    // A second after midnight, so the clock reads the new day.
    const qint64 ms = m_clock().msecsTo(QDateTime(m_day.addDays(1), QTime(0, 0, 1)));
    // The delay is clamped between 1 s and 24 h: a midnight already past fires after a second, and
    // one more than a day ahead is reached in steps, each timeout re-arming while the date is not
    // past m_day.
    m_midnight.start(int(std::clamp<qint64>(ms, 1000, 24LL * 3600 * 1000)));
}

void StationArchive::startNextTimelapse()
{
    // One build runs at a time; a day whose build cannot start is logged and dropped, and the loop
    // tries the next.
    while (!m_builder.isRunning() && !m_timelapseDays.isEmpty()) {
        // m_building is set before the start, so removeRemotely skips the day while its video is
        // made.
        m_building = m_timelapseDays.takeFirst();
        QString error;
        if (m_builder.start(m_store.dayDirectory(m_building), m_timelapseOptions, &error))
            return;
        EventLog::warning(
            QStringLiteral("timelapse %1: %2").arg(ArchiveClock::dayName(m_building), error));
        m_building = {};
    }
}

void StationArchive::timelapseEnded(bool ok)
{
    // Cleared first, so startNextTimelapse below can take the next day.
    const QDate day = std::exchange(m_building, QDate());
    // The channel is that of the latest shot; the video and then the day's index are queued.
    if (ok && m_internet) {
        const QString dayName = ArchiveClock::dayName(day);
        m_queue.add({dayName + QLatin1Char('/') + ArchiveStore::TimelapseName,
                     dayName + QLatin1Char('/') + ArchiveIndex::FileName});
        m_queue.save();
    }
    emit timelapseFinished(day, ok);
    startNextTimelapse();
}

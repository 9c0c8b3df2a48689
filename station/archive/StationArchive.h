#pragma once

#include "station/archive/ArchiveClock.h"
#include "station/archive/ArchiveQueue.h"
#include "station/archive/ArchiveStore.h"
#include "station/archive/TimelapseBuilder.h"
#include "station/settings/StationConfig.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

struct PointInfo;
struct UploadSettings;
class UploadTransport;

// The dated archive as the live cycle sees it: after each shot, a shot on
// the archive's grid is filed (the tree in the data directory, which is
// what the LAN channel publishes); on the internet channel its files wait
// in the queue and go out one a period after the live picture. After a
// day's last shot its time-lapse is made in a child process and published
// like the pictures. Old days are removed a bounded number of files a period.
class StationArchive : public QObject
{
    Q_OBJECT

public:
    // Files removed locally in one period.
    static constexpr int LocalFilesPerPeriod = 50;

    // transport: the uploader the live picture goes through, for the
    // internet channel; without one nothing is sent.
    explicit StationArchive(const QString& dataDirectory, UploadTransport* transport = nullptr,
                            QObject* parent = nullptr);
    ~StationArchive() override;

    // every_minutes, keep_days, thumbnail_width and timelapse_fps.
    void setConfig(const StationConfig& config);
    // The wall clock (local time), for the midnight that ends a day.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setTimelapseOptions(const TimelapseBuilder::Options& options);

    struct Shot
    {
        QDateTime time;
        bool live = false;
        // The live cycle's period: a slot's shot may come up to one late.
        qint64 periodMs = 0;
        // The published JPEG the shot just made.
        QString jpegPath;
        QString place;
        // The internet channel: the archive is sent, not only kept.
        bool internet = false;
    };
    // After the shot's files are made. Also starts the previous day's
    // time-lapse when this is the first shot of a new day, and removes some
    // of what keep_days no longer keeps.
    void afterShot(const Shot& shot);

    // After the live transfer on the internet channel: when it succeeded,
    // one queued archive file is sent, or else one bounded step of the
    // server's clean-up. Returns whether anything was sent or removed.
    bool sendNext(const UploadSettings& settings, bool liveSent);

    // The day is over (midnight, or live switched off by the schedule): its
    // time-lapse is made when it has shots newer than its video.
    void finishDay(const QDate& day);

    ArchiveStore& store() { return m_store; }
    const ArchiveQueue& queue() const { return m_queue; }
    bool isBuildingTimelapse() const { return m_builder.isRunning(); }

    // The bytes the archive takes in a data directory, for the settings window.
    static qint64 bytesUsed(const QString& dataDirectory);

signals:
    void timelapseFinished(const QDate& day, bool ok);

private:
    void catchUp(const QDate& today);
    void armMidnight();
    void startNextTimelapse();
    void timelapseEnded(bool ok);
    void pruneLocally(const QDate& today);
    bool removeRemotely(const UploadSettings& settings);

    QString m_dataDirectory;
    UploadTransport* m_transport;
    StationConfig m_config;
    ArchiveClock m_grid;
    ArchiveStore m_store;
    ArchiveQueue m_queue;
    TimelapseBuilder m_builder;
    TimelapseBuilder::Options m_timelapseOptions;
    Clock m_clock = [] { return QDateTime::currentDateTime(); };
    QTimer m_midnight;
    // The day of the newest archive shot, and whether it has shots its
    // time-lapse does not hold yet.
    QDate m_day;
    bool m_dayChanged = false;
    bool m_internet = false;
    // The first shot since the start has looked for a day left unfinished.
    bool m_started = false;
    // The day of the newest shot: the clean-up counts keep_days from it.
    QDate m_today;
    // Days waiting for their time-lapse, oldest first, and the one building.
    QList<QDate> m_timelapseDays;
    QDate m_building;
    // The clean-up found nothing more to remove on this day: it looks again
    // on the next (reading every day's index each period would cost time).
    QDate m_cleanOn;
    // Files of the day being removed from the server that are gone already.
    QStringList m_removedRemotely;
};

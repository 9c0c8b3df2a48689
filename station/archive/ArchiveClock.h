#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Which shots of the live cycle go into the dated archive: one shot for each
// multiple of every_minutes on the local clock (07:00, 07:10, ... with 10),
// so that the days of an archive line up, and only while live is on. A slot
// is filled by the first shot at or after its time, provided the shot comes
// within a minute of it (or within one period, when the period is longer):
// a station switched on at 07:07 does not file its first picture as 07:00.
class ArchiveClock
{
public:
    // One place of the archive's grid: its day and its time (whole minutes).
    struct Slot
    {
        QDate day;
        QTime time;

        bool isNull() const { return !day.isValid(); }
        // The day's folder, "2026-12-13".
        QString dayName() const;
        // The shot's name without extension, "0710".
        QString baseName() const;
        bool operator==(const Slot&) const = default;
    };

    explicit ArchiveClock(int everyMinutes = 0) : m_everyMinutes(everyMinutes) {}

    // 0 (or less) keeps no shots.
    void setEveryMinutes(int minutes);
    int everyMinutes() const { return m_everyMinutes; }

    // The slot that a shot taken at shotTime fills, or a null slot when the
    // archive is off, live is off, the shot is too late for its slot, or the
    // slot is filled already. periodMs is the live cycle's period.
    Slot take(const QDateTime& shotTime, bool live, qint64 periodMs);
    // Marks a slot filled (one found on disk after a restart).
    void markFilled(const Slot& slot) { m_last = slot; }

    // The slot at or before a time on the grid of everyMinutes; null when off.
    static Slot slotAt(const QDateTime& time, int everyMinutes);
    static QString dayName(const QDate& day);

private:
    int m_everyMinutes = 0;
    Slot m_last;
};

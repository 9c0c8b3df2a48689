/*
 * Feeds ArchiveClock shot times on a simulated clock and records which archive slots it hands out.
 * Slots lie on a grid of everyMinutes counted from local midnight, and each slot is taken at most
 * once. A shot that comes well after a slot's start does not take it, and no shot takes a slot
 * while live is off. Other tests check markFilled, which blocks a slot, and setEveryMinutes, which
 * starts a new grid.
 */
#include "station/archive/ArchiveClock.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

QDateTime at(const char* text)
{
    // Parsed as local time; a text in any other format gives an invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Shoots every `periodSeconds` from `from` up to, not including, `to`, and
// lists the slots filled as "yyyy-MM-dd/HHmm".
QStringList drive(ArchiveClock& clock, const QDateTime& from, const QDateTime& to,
                  int periodSeconds, bool live = true)
{
    QStringList filled;
    for (QDateTime now = from; now < to; now = now.addSecs(periodSeconds)) {
        // take expects the period in milliseconds; a null slot means this shot fills nothing.
        const ArchiveClock::Slot slot = clock.take(now, live, periodSeconds * 1000LL);
        if (!slot.isNull())
            filled.append(slot.dayName() + QLatin1Char('/') + slot.baseName());
    }
    return filled;
}

struct Case
{
    const char* name;
    int everyMinutes;
    const char* from;
    const char* to;
    int periodSeconds;
    QStringList expected;
};

TEST(ArchiveClockTest, SlotsOnTheGridOfTheLocalClock)
{
    // The seven-hour case places slots at 00:00, 07:00, 14:00 and 21:00, then restarts at the next
    // midnight, so the last slot lasts only three hours. An everyMinutes of 0 turns archiving off.
    const Case cases[] = {
        {"ten minutes, shots every 4 s",
         10,
         "2026-12-13 06:58:00",
         "2026-12-13 07:21:00",
         4,
         {"2026-12-13/0700", "2026-12-13/0710", "2026-12-13/0720"}},
        {"across midnight the new day takes 0000",
         30,
         "2026-12-13 23:20:00",
         "2026-12-14 00:31:00",
         60,
         {"2026-12-13/2330", "2026-12-14/0000", "2026-12-14/0030"}},
        {"a start in the middle of a slot waits for the next",
         10,
         "2026-12-13 07:07:00",
         "2026-12-13 07:15:00",
         4,
         {"2026-12-13/0710"}},
        {"shots that miss the minute keep the slot within a period",
         10,
         "2026-12-13 06:59:50",
         "2026-12-13 07:12:00",
         90,
         {"2026-12-13/0700", "2026-12-13/0710"}},
        {"a step that does not divide the day ends it short",
         420,
         "2026-12-13 00:00:00",
         "2026-12-14 00:01:00",
         60,
         {"2026-12-13/0000", "2026-12-13/0700", "2026-12-13/1400", "2026-12-13/2100",
          "2026-12-14/0000"}},
        {"off keeps nothing", 0, "2026-12-13 06:58:00", "2026-12-13 08:00:00", 60, {}},
    };
    for (const Case& c : cases) {
        ArchiveClock clock(c.everyMinutes);
        EXPECT_EQ(drive(clock, at(c.from), at(c.to), c.periodSeconds), c.expected) << c.name;
    }
}

// A missed half hour is not caught up: once live is back at 07:30, the clock takes 0730 and not
// the skipped 0700 to 0720.
TEST(ArchiveClockTest, NothingWhileLiveIsOffAndTheSlotAfterItComesBack)
{
    ArchiveClock clock(10);
    EXPECT_TRUE(
        drive(clock, at("2026-12-13 07:00:00"), at("2026-12-13 07:30:00"), 4, false).isEmpty());
    EXPECT_EQ(drive(clock, at("2026-12-13 07:30:00"), at("2026-12-13 07:31:00"), 4),
              QStringList{"2026-12-13/0730"});
}

TEST(ArchiveClockTest, AFilledSlotIsNotTakenAgain)
{
    ArchiveClock clock(10);
    clock.markFilled(ArchiveClock::slotAt(at("2026-12-13 07:00:00"), 10));
    // markFilled on 07:00 keeps a shot twenty seconds later from taking that slot.
    EXPECT_TRUE(clock.take(at("2026-12-13 07:00:20"), true, 4000).isNull());
    // A new step starts a new grid, so the same time may be taken again.
    clock.setEveryMinutes(5);
    EXPECT_EQ(clock.take(at("2026-12-13 07:00:24"), true, 4000).baseName(), "0700");
}

} // namespace

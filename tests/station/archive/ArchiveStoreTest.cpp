/*
 * Checks ArchiveStore, which files shots under archive/<day>/ below a root. add writes the
 * picture, a thumbnail of the given width and the day's index.json, or leaves the day untouched
 * when the picture is damaged or the folder's index is not its own. prune deletes expired days in
 * bounded batches, and it spares anything the store did not make. bytesUsed and the expired rule
 * are checked on their own.
 */
#include "station/archive/ArchiveStore.h"

#include "tests/support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A solid-colour JPEG encoded in memory at quality 85, so the store gets real image data that it
// can decode and shrink.
QByteArray jpegOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

ArchiveClock::Slot slot(const QDate& day, int hour, int minute)
{
    return {day, QTime(hour, minute)};
}

QStringList entries(const QString& path)
{
    // Hidden entries are listed and . and .. are left out, so a temporary file left behind would
    // show up in a comparison.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class ArchiveStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    // m_store is declared after m_dir, so it is built from a directory path that already exists.
    ArchiveStore m_store{m_dir.path()};
    const QByteArray m_jpeg = jpegOf(640, 480);
    const QDate m_day{2026, 12, 13};

    // Archives `shots` shots a day on each of `days` days ending on m_day.
    void fill(int days, int shots)
    {
        // Slots are 07:00, 07:10, ... on days counting back from m_day. A failed ASSERT here
        // returns only from fill, not from the test.
        for (int d = 0; d < days; ++d)
            for (int s = 0; s < shots; ++s)
                ASSERT_TRUE(m_store.add(slot(m_day.addDays(-d), 7, s * 10), m_jpeg, "屋上", 160));
    }
};

TEST_F(ArchiveStoreTest, AShotBecomesItsPictureThumbnailAndIndexEntry)
{
    ArchiveStore::Added added;
    QString error;
    // added is filled only by the first call. The second add, at 07:00 with another place, checks
    // that the index takes the latest place and sorts the earlier time first.
    ASSERT_TRUE(m_store.add(slot(m_day, 7, 10), m_jpeg, "屋上", 160, &added, &error))
        << error.toStdString();
    ASSERT_TRUE(m_store.add(slot(m_day, 7, 0), m_jpeg, "屋上から", 160));
    EXPECT_EQ(added.files, QStringList({"2026-12-13/0710.jpg", "2026-12-13/0710_t.jpg",
                                        "2026-12-13/index.json"}));

    const QString day = m_store.dayDirectory(m_day);
    EXPECT_EQ(day, m_dir.path() + "/archive/2026-12-13");
    EXPECT_EQ(entries(day),
              QStringList({"0700.jpg", "0700_t.jpg", "0710.jpg", "0710_t.jpg", "index.json"}));
    EXPECT_EQ(readFile(day + "/0710.jpg"), m_jpeg);
    // A 640x480 picture shrunk to width 160 keeps its 4:3 shape, giving 160x120.
    EXPECT_EQ(QImage(day + "/0710_t.jpg").size(), QSize(160, 120));

    ArchiveIndex index;
    ASSERT_TRUE(ArchiveIndex::read(day, &index));
    EXPECT_EQ(index.day, m_day);
    EXPECT_EQ(index.place, "屋上から");
    ASSERT_EQ(index.shots.size(), 2);
    EXPECT_EQ(index.shots[0].time, "07:00");
    EXPECT_EQ(index.shots[1].file, "0710.jpg");
    EXPECT_EQ(index.shots[1].size, m_jpeg.size());
    EXPECT_EQ(index.shots[1].thumbnailSize, QFileInfo(day + "/0710_t.jpg").size());
    EXPECT_TRUE(m_store.has(slot(m_day, 7, 10)));
    EXPECT_FALSE(m_store.has(slot(m_day, 7, 20)));
}

TEST_F(ArchiveStoreTest, ADamagedShotOrAForeignFolderLeavesTheDayAsItWas)
{
    fill(1, 1);
    const QString day = m_store.dayDirectory(m_day);
    QString error;
    // Half a JPEG is refused, and the day's listing shows no 0710 files and no temporary
    // leftovers.
    EXPECT_FALSE(
        m_store.add(slot(m_day, 7, 10), m_jpeg.left(m_jpeg.size() / 2), "x", 160, nullptr, &error));
    EXPECT_EQ(entries(day), QStringList({"0700.jpg", "0700_t.jpg", "index.json"}));

    const QString foreign = m_store.dayDirectory(m_day.addDays(1));
    ASSERT_TRUE(QDir().mkpath(foreign));
    ASSERT_TRUE(writeFile(foreign + "/index.json", R"({"note":"someone else's"})"));
    // A folder whose index.json lacks the store's mark is refused, and its contents stay as they
    // were.
    EXPECT_FALSE(m_store.add(slot(m_day.addDays(1), 7, 0), m_jpeg, "x", 160, nullptr, &error));
    EXPECT_EQ(entries(foreign), QStringList({"index.json"}));
}

TEST_F(ArchiveStoreTest, PruneRemovesExpiredDaysOnlyOursAndABoundedNumberAtATime)
{
    // With keep_days 2, the days 12-10 and 12-11 expire, which makes 14 files. At 5 per call, the
    // first call removes 5, reports more and removes no folder yet.
    fill(4, 3); // 12-10 .. 12-13, 3 shots each: 7 files a day
    // Folders the station did not make: another program's and one of ours
    // with something of a person's inside.
    const QString foreign = m_store.root() + "/2026-12-01";
    ASSERT_TRUE(QDir().mkpath(foreign));
    ASSERT_TRUE(writeFile(foreign + "/0700.jpg", m_jpeg));
    ASSERT_TRUE(QDir().mkpath(m_store.root() + "/photos"));
    ASSERT_TRUE(QDir().mkpath(m_store.dayDirectory(m_day.addDays(-3)) + "/keep"));

    EXPECT_EQ(m_store.days().size(), 4);
    // keep_days 2 on 12-13 keeps 12-12 and 12-13.
    ArchiveStore::Pruned first = m_store.prune(m_day, 2, 5);
    EXPECT_EQ(first.files, 5);
    EXPECT_TRUE(first.more);
    EXPECT_TRUE(first.folders.isEmpty());

    ArchiveStore::Pruned rest;
    // Up to ten further calls, stopping once prune reports nothing more; round 0 always runs
    // because rest starts out empty.
    for (int round = 0; round < 10 && (round == 0 || rest.more); ++round)
        rest = m_store.prune(m_day, 2, 5);
    EXPECT_FALSE(rest.more);

    EXPECT_EQ(entries(m_store.root()),
              QStringList({"2026-12-01", "2026-12-10", "2026-12-12", "2026-12-13", "photos"}));
    // 12-10 lost its files and index but keeps the folder a person put inside.
    EXPECT_EQ(entries(m_store.dayDirectory(m_day.addDays(-3))), QStringList({"keep"}));
    EXPECT_EQ(entries(foreign), QStringList({"0700.jpg"}));
    // 12-10 lost its index, so days() no longer counts it even though its folder remains.
    EXPECT_EQ(m_store.days(), QList<QDate>({m_day.addDays(-1), m_day}));
}

TEST_F(ArchiveStoreTest, BytesUsedCountsEveryFileOfTheTree)
{
    // An empty store counts 0 bytes before any day folder exists.
    EXPECT_EQ(m_store.bytesUsed(), 0);
    fill(2, 2);
    qint64 expected = 0;
    for (const QDate& day : m_store.days())
        for (const QFileInfo& file : QDir(m_store.dayDirectory(day)).entryInfoList(QDir::Files))
            expected += file.size();
    // The sum must exceed four pictures, because the thumbnails and indexes add to it.
    EXPECT_GT(expected, 4 * m_jpeg.size());
    EXPECT_EQ(m_store.bytesUsed(), expected);
}

TEST(ArchiveStoreExpiryTest, TodayAndTheDaysBeforeItUpToKeepDays)
{
    const QDate today(2026, 1, 2);
    const struct
    {
        QDate day;
        int keep;
        bool expired;
    } cases[] = {
        {today, 1, false},
        {today.addDays(-1), 1, true},
        {QDate(2025, 12, 20), 14, false},
        {QDate(2025, 12, 19), 14, true},
        {today.addDays(1), 1, false}, // a clock set back leaves the future alone
    };
    // keep 1 keeps only today. With keep 14 from 2026-01-02, 2025-12-20 is the fourteenth day
    // counted inclusively and is kept, while 12-19 expires.
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveStore::expired(c.day, today, c.keep), c.expired)
            << c.day.toString().toStdString() << " keep " << c.keep;
}

} // namespace

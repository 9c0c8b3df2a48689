/*
 * Checks ArchiveIndex, a day's record of shots and its time-lapse. addShot keeps shots sorted by
 * time and replaces an entry that has the same time. write and read round-trip every field through
 * index.json. fromJson refuses text that is not JSON, lacks the generator mark or has no day, and
 * it always sets an error message.
 */
#include "station/archive/ArchiveIndex.h"

#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ArchiveIndexTest, ShotsStayInTimeOrderAndRoundTripThroughTheFile)
{
    ArchiveIndex index;
    index.day = QDate(2026, 12, 13);
    index.place = QStringLiteral("富士山五合目");
    index.addShot({"07:10", "0710.jpg", 30000, "0710_t.jpg", 3000});
    index.addShot({"07:00", "0700.jpg", 31000, "0700_t.jpg", 3100});
    // The second 07:10 replaces the first, so only two shots remain and the 07:10 entry carries
    // size 32000.
    index.addShot({"07:10", "0710.jpg", 32000, "0710_t.jpg", 3200});
    index.timelapse = ArchiveIndex::Timelapse{"timelapse.webm", 123456, 2, 10};
    ASSERT_EQ(index.shots.size(), 2);
    EXPECT_EQ(index.shots[0].time, "07:00");
    EXPECT_EQ(index.shots[1].size, 32000);

    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(index.write(dir.path(), &error)) << error.toStdString();
    ArchiveIndex back;
    ASSERT_TRUE(ArchiveIndex::read(dir.path(), &back, &error)) << error.toStdString();
    // Equality covers the day, place, shots and time-lapse, so every field must survive the file.
    EXPECT_EQ(back, index);
    // The page reads the place as UTF-8 text, not escapes.
    EXPECT_TRUE(readFile(dir.filePath("index.json")).contains("富士山五合目"));
}

TEST(ArchiveIndexTest, AnIndexNotOursIsRefused)
{
    // Each case must fail and leave a non-empty error. A day without the generator mark is
    // refused, and so is a generator mark without a day.
    const struct
    {
        const char* name;
        QByteArray json;
    } cases[] = {
        {"not JSON", "<html>"},
        {"another program's", R"({"day":"2026-12-13","shots":[]})"},
        {"no day", R"({"generator":"halvex3-archive","shots":[]})"},
    };
    for (const auto& c : cases) {
        ArchiveIndex index;
        QString error;
        EXPECT_FALSE(ArchiveIndex::fromJson(c.json, &index, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

} // namespace

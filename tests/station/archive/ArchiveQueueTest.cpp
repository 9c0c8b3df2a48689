/*
 * Checks ArchiveQueue, the ordered list of archive files still to upload, which is saved as
 * archive-queue.txt in the data directory. When add is given a day's pictures, the day's
 * index.json stays queued once, after every picture of that day. removeHead, removeDay, save and
 * load keep the order across a restart. Both load and add take only entries of the form date
 * folder/plain file name.
 */
#include "station/archive/ArchiveQueue.h"

#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ArchiveQueueTest, TheDaysIndexGoesOnceAfterThePicturesItNames)
{
    QTemporaryDir dir;
    ArchiveQueue queue(dir.path());
    queue.add({"2026-12-13/0700.jpg", "2026-12-13/0700_t.jpg", "2026-12-13/index.json"});
    // The second add's pictures go in before the 2026-12-13 index that is already queued, so the
    // index is listed once, after all four pictures.
    queue.add({"2026-12-13/0710.jpg", "2026-12-13/0710_t.jpg", "2026-12-13/index.json"});
    queue.add({"2026-12-14/0000.jpg", "2026-12-14/index.json"});
    EXPECT_EQ(queue.files(),
              QStringList({"2026-12-13/0700.jpg", "2026-12-13/0700_t.jpg", "2026-12-13/0710.jpg",
                           "2026-12-13/0710_t.jpg", "2026-12-13/index.json", "2026-12-14/0000.jpg",
                           "2026-12-14/index.json"}));
    // removeHead drops 0700.jpg, and removeDay drops every 2026-12-14 entry, so only 12-13 files
    // are saved.
    queue.removeHead();
    queue.removeDay("2026-12-14");
    ASSERT_TRUE(queue.save());

    ArchiveQueue restarted(dir.path());
    restarted.load();
    EXPECT_EQ(restarted.files(), queue.files());
    EXPECT_EQ(restarted.head(), "2026-12-13/0700_t.jpg");
}

TEST(ArchiveQueueTest, OnlyPathsBelowTheArchiveAreTaken)
{
    QTemporaryDir dir;
    // On load, parent references, absolute paths, the impossible date 2026-13-45, subfolders, ".."
    // as a name and blank lines are all dropped. The repeated 0700.jpg is kept once, and the
    // trailing \r is stripped from the last line.
    ASSERT_TRUE(writeFile(dir.filePath("archive-queue.txt"), "2026-12-13/0700.jpg\n"
                                                             "../set.txt\n"
                                                             "2026-12-13/../../set.txt\n"
                                                             "/etc/passwd\n"
                                                             "2026-13-45/0700.jpg\n"
                                                             "2026-12-13/sub/0700.jpg\n"
                                                             "2026-12-13/..\n"
                                                             "\n"
                                                             "2026-12-13/0700.jpg\n"
                                                             "2026-12-13/index.json\r\n"));
    ArchiveQueue queue(dir.path());
    queue.load();
    EXPECT_EQ(queue.files(), QStringList({"2026-12-13/0700.jpg", "2026-12-13/index.json"}));
    // add applies the same rules, so a name with a newline or a leading dot is refused and the
    // count stays at 2.
    queue.add({"2026-12-13/a\nb.jpg", "2026-12-13/.hidden"});
    EXPECT_EQ(queue.files().size(), 2);
}

} // namespace

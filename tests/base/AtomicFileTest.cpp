#include "base/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList leftovers(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.tmp*")}, QDir::Files | QDir::Hidden);
}

TEST(AtomicFile, ReplacesContentAndSetsMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("set.txt");
    ASSERT_TRUE(AtomicFile::write(path, "old", 0644));
    ASSERT_TRUE(AtomicFile::write(path, "new bytes", 0600));
    EXPECT_EQ(readAll(path), QByteArray("new bytes"));
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

// A file-size limit makes the write fail part-way, as a full disk would,
// and works the same when the tests run as root.
void expectFailedWriteLeavesOldFile(AtomicFile::Durability durability)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("point.txt");
    ASSERT_TRUE(AtomicFile::write(path, "whole", 0644, nullptr, durability));

    struct rlimit saved
    {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = AtomicFile::write(path, QByteArray(4096, 'x'), 0644, &error, durability);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains(path));
    EXPECT_EQ(readAll(path), QByteArray("whole"));
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

// The live cycle's files skip the flush, never the rename.
TEST(AtomicFile, WriteThatFailsPartWayLeavesOldFileWhole)
{
    for (const auto durability :
         {AtomicFile::Durability::Flushed, AtomicFile::Durability::Replaced}) {
        SCOPED_TRACE(durability == AtomicFile::Durability::Flushed ? "flushed" : "replaced");
        expectFailedWriteLeavesOldFile(durability);
    }
}

TEST(AtomicFile, MissingDirectoryFails)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(AtomicFile::write(dir.filePath("absent/x.txt"), "x", 0644, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AtomicFile, CopyIsByteIdenticalAndMissingSourceFails)
{
    QTemporaryDir dir;
    QByteArray bytes;
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i * 7));
    ASSERT_TRUE(AtomicFile::write(dir.filePath("a.jpg"), bytes));
    ASSERT_TRUE(AtomicFile::copy(dir.filePath("a.jpg"), dir.filePath("b.jpg")));
    EXPECT_EQ(readAll(dir.filePath("b.jpg")), bytes);
    EXPECT_FALSE(AtomicFile::copy(dir.filePath("none.jpg"), dir.filePath("b.jpg")));
    EXPECT_EQ(readAll(dir.filePath("b.jpg")), bytes);
}

} // namespace

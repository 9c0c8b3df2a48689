#include "base/AtomicFile.h"

#include "tests/support/DiskBlocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr AtomicFile::Durability BothDurabilities[] = {AtomicFile::Durability::Flushed,
                                                       AtomicFile::Durability::Replaced};

const char* nameOf(AtomicFile::Durability durability)
{
    return durability == AtomicFile::Durability::Flushed ? "flushed" : "replaced";
}

TEST(AtomicFile, ReplacesContentAndSetsMode)
{
    for (const auto durability : BothDurabilities) {
        SCOPED_TRACE(nameOf(durability));
        QTemporaryDir dir;
        const QString path = dir.filePath("set.txt");
        ASSERT_TRUE(AtomicFile::write(path, "old", 0644, nullptr, durability));
        ASSERT_TRUE(AtomicFile::write(path, "new bytes", 0600, nullptr, durability));
        EXPECT_EQ(readAll(path), QByteArray("new bytes"));
        struct stat st
        {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    }
}

// A reader that opened the old file, and another name of it, keep the old
// bytes whole: the new file takes the name, the old one is never written.
TEST(AtomicFile, OldFileStaysWholeForItsReadersAndOtherNames)
{
    for (const auto durability : BothDurabilities) {
        SCOPED_TRACE(nameOf(durability));
        QTemporaryDir dir;
        const QString path = dir.filePath("live.bmp");
        const QString archived = dir.filePath("kept.bmp");
        const QByteArray old(300000, 'o');
        ASSERT_TRUE(AtomicFile::write(path, old, 0644, nullptr, durability));
        ASSERT_EQ(
            ::link(QFile::encodeName(path).constData(), QFile::encodeName(archived).constData()),
            0);
        QFile reader(path);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

        ASSERT_TRUE(AtomicFile::write(path, QByteArray(200000, 'n'), 0644, nullptr, durability));
        ASSERT_TRUE(AtomicFile::write(path, QByteArray(100000, 'm'), 0644, nullptr, durability));

        EXPECT_EQ(reader.readAll(), old);
        EXPECT_EQ(readAll(archived), old);
        EXPECT_EQ(readAll(path), QByteArray(100000, 'm'));
        EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    }
}

// What stands at the target and is no regular file meets a plain rename: a
// directory is refused and left where it is, a symbolic link is replaced
// and the file it points to is left alone.
TEST(AtomicFile, TargetThatIsNoRegularFile)
{
    for (const auto durability : BothDurabilities) {
        SCOPED_TRACE(nameOf(durability));
        QTemporaryDir dir;
        const QString folder = dir.filePath("live.jpg");
        ASSERT_TRUE(QDir().mkpath(folder + "/inside"));
        QString error;
        EXPECT_FALSE(AtomicFile::write(folder, "picture", 0644, &error, durability));
        EXPECT_TRUE(error.contains(folder));
        EXPECT_TRUE(QFileInfo(folder + "/inside").isDir());
        EXPECT_TRUE(leftovers(dir.path()).isEmpty());

        const QString pointed = dir.filePath("elsewhere.txt");
        const QString link = dir.filePath("point.txt");
        ASSERT_TRUE(AtomicFile::write(pointed, "untouched", 0644, nullptr, durability));
        ASSERT_TRUE(QFile::link(pointed, link));
        ASSERT_TRUE(AtomicFile::write(link, "shot", 0644, nullptr, durability));
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        EXPECT_EQ(readAll(link), QByteArray("shot"));
        EXPECT_EQ(readAll(pointed), QByteArray("untouched"));
        EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    }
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
    for (const auto durability : BothDurabilities) {
        SCOPED_TRACE(nameOf(durability));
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

// A crash between mkstemp and the rename leaves the temporary; the next start
// removes exactly those, whatever else lies beside them.
TEST(AtomicFile, RemoveLeftoversTakesOnlyInterruptedWrites)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        bool removed;
    };
    const Case cases[] = {
        {"set.txt.tmpAb3xY9", true},   {"live.jpg.tmp000000", true},
        {".hidden.tmpQwErTy", true},   {"set.txt", false},
        {"notes.tmp", false},          {"set.txt.tmp12345", false},
        {"set.txt.tmp1234567", false}, {"set.txt.tmpAb-xY9", false},
        {".tmpAbCdEf", false},         {"set.txt.tmpAb3xY9.bak", false},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(AtomicFile::write(dir.filePath(QString::fromUtf8(c.name)), "x"));
    // The name a real write's temporary gets.
    QByteArray fromMkstemp = QFile::encodeName(dir.filePath("point.txt")) + ".tmpXXXXXX";
    const int fd = ::mkstemp(fromMkstemp.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Named like a temporary but no file of ours: a link (its target stays)
    // and a directory.
    ASSERT_TRUE(QFile::link(dir.filePath("set.txt"), dir.filePath("link.txt.tmpLnK123")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("dir.txt.tmpDiR123"));
    QTemporaryDir other;
    ASSERT_TRUE(AtomicFile::write(other.filePath("set.txt.tmpAb3xY9"), "x"));

    EXPECT_EQ(AtomicFile::removeLeftovers(dir.path()), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(QFileInfo::exists(dir.filePath(QString::fromUtf8(c.name))), c.removed);
    }
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(fromMkstemp)));
    EXPECT_TRUE(QFileInfo(dir.filePath("link.txt.tmpLnK123")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath("dir.txt.tmpDiR123")).isDir());
    EXPECT_TRUE(QFileInfo::exists(other.filePath("set.txt.tmpAb3xY9")));
    EXPECT_EQ(AtomicFile::removeLeftovers(dir.path()), 0);
    EXPECT_EQ(AtomicFile::removeLeftovers(dir.filePath("absent")), 0);
}

} // namespace

// Settings and what a user saved are on the disk when the write returns.
// The directory is on the build's disk, which can tell; /tmp may be tmpfs.
TEST(AtomicFile, FlushedFileIsOnTheDiskOnReturn)
{
    QTemporaryDir dir(QStringLiteral(HALVEX_BINARY_DIR "/atomic-file-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("setting.txt");
    ASSERT_TRUE(AtomicFile::write(path, QByteArray(100000, 's')));
    const std::optional<bool> waiting = waitsForTheDisk(path);
    if (!waiting)
        GTEST_SKIP() << "the file system does not tell where a file's blocks are";
    EXPECT_FALSE(*waiting);
}

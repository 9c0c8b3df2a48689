#include "base/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FdGuard
{
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool fail(QString* error, const QString& what)
{
    if (error)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Puts a file written without a flush in place of the target. A rename over
// an existing file makes ext4 allocate and write out the new file's delayed
// blocks at once (auto_da_alloc), and the replaced file's blocks are freed
// (and discarded, where the disk is mounted so) on every shot. Exchanging
// the two names and unlinking the old file instead leaves the new file's
// blocks unallocated: the next shot replaces it before the kernel's
// write-back would store it, so the live cycle's files cost the disk
// nothing. Readers see the old file or the new one as with a rename. Where
// the target is not a regular file, or the file system cannot exchange, a
// plain rename does the replace.
bool exchangeAndDropOld(const char* temp, const char* target)
{
    struct stat existing
    {};
    if (::lstat(target, &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
        // The old file now has the temporary name; a reader holding it open
        // keeps reading it whole.
        ::unlink(temp);
        return true;
    }
    return ::rename(temp, target) == 0;
}

// Appended to the target's name; mkstemp turns the six X into letters and
// digits, the names removeLeftovers() looks for.
constexpr char kTemporarySuffix[] = ".tmpXXXXXX";

} // namespace

bool AtomicFile::write(const QString& path, const QByteArray& bytes, mode_t mode, QString* error,
                       Durability durability)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + kTemporarySuffix;
    FdGuard fd(::mkstemp(temp.data()));
    if (fd.get() < 0)
        return fail(error, path);
    const bool written = ::fchmod(fd.get(), mode) == 0 &&
                         writeAll(fd.get(), bytes.constData(), bytes.size()) &&
                         (durability == Durability::Replaced || ::fsync(fd.get()) == 0);
    const bool closed = written && ::close(fd.release()) == 0;
    const bool replaced = closed && (durability == Durability::Replaced
                                         ? exchangeAndDropOld(temp.constData(), target.constData())
                                         : ::rename(temp.constData(), target.constData()) == 0);
    if (!replaced) {
        const bool result = fail(error, path);
        ::unlink(temp.constData());
        return result;
    }
    return true;
}

bool AtomicFile::copy(const QString& from, const QString& to, QString* error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        if (error)
            *error = from + QStringLiteral(": ") + source.errorString();
        return false;
    }
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) {
        if (error)
            *error = from + QStringLiteral(": ") + source.errorString();
        return false;
    }
    return write(to, bytes, 0644, error);
}

int AtomicFile::removeLeftovers(const QString& directory)
{
    static const QRegularExpression temporary(QStringLiteral("^.+\\.tmp[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QDir dir(directory);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!temporary.match(name).hasMatch())
            continue;
        // Never through a link: a temporary is always a file of its own.
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat status
        {};
        if (::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

#include "base/AtomicFile.h"

#include <QFile>
#include <cerrno>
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

} // namespace

bool AtomicFile::write(const QString& path, const QByteArray& bytes, mode_t mode, QString* error,
                       Durability durability)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".tmpXXXXXX";
    FdGuard fd(::mkstemp(temp.data()));
    if (fd.get() < 0)
        return fail(error, path);
    // ext4 writes out a file's delayed blocks when a rename replaces another
    // file with it (auto_da_alloc), which costs a shot as much as the encode.
    // Blocks allocated before the write are not delayed: the rename then
    // starts no write-back. Where the file system cannot allocate ahead, the
    // write goes on as before.
    if (durability == Durability::Replaced && !bytes.isEmpty())
        ::fallocate(fd.get(), 0, 0, bytes.size());
    const bool written = ::fchmod(fd.get(), mode) == 0 &&
                         writeAll(fd.get(), bytes.constData(), bytes.size()) &&
                         (durability == Durability::Replaced || ::fsync(fd.get()) == 0);
    const bool closed = written && ::close(fd.release()) == 0;
    if (!closed || ::rename(temp.constData(), target.constData()) != 0) {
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

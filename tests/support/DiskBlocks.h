#pragma once

#include <QFile>
#include <QString>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

// Whether some of a file's bytes still wait in memory for a place on the
// disk, as they do after a write without a flush on a file system that
// delays allocation (ext4, xfs, btrfs). Asked without syncing the file;
// nullopt where the file system cannot tell (tmpfs).
inline std::optional<bool> waitsForTheDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    constexpr unsigned MaxExtents = 64;
    // The request ends in a flexible array of extents.
    alignas(fiemap) unsigned char request[sizeof(fiemap) + MaxExtents * sizeof(fiemap_extent)]{};
    auto* map = reinterpret_cast<fiemap*>(request);
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_extent_count = MaxExtents;
    const bool asked = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    ::close(fd);
    if (!asked)
        return std::nullopt;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
        if (map->fm_extents[i].fe_flags & (FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN))
            return true;
    return false;
}

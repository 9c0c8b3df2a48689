#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// Replaces a file as a whole: the bytes go to a temporary file in the same
// directory, and the temporary file is renamed over the target. A reader sees
// the old file or the new one, never half of either, and a failed write
// leaves the old file untouched.
class AtomicFile
{
public:
    enum class Durability
    {
        // The bytes reach the disk before the rename: a power cut keeps the
        // old file or the new one. For settings and what a user saved.
        Flushed,
        // The rename alone: for the live cycle's files, which the next shot
        // replaces within one period anyway. Waiting for the disk on every
        // shot would double a shot's time on a slow card. While shots come
        // faster than the kernel writes data back (half a minute), the files
        // live in memory only and the card is spared their writes; a power
        // cut may leave them empty until the next shot.
        Replaced,
    };

    static bool write(const QString& path, const QByteArray& bytes, mode_t mode = 0644,
                      QString* error = nullptr, Durability durability = Durability::Flushed);
    // Copies a file's bytes under the same rule.
    static bool copy(const QString& from, const QString& to, QString* error = nullptr);
    // Removes the temporary files that a write cut short by a crash or a
    // power cut left in `directory` (only names of the form
    // "<target>.tmpXXXXXX" that write() makes); returns how many went. For
    // the start of a program, before it writes anything itself.
    static int removeLeftovers(const QString& directory);
};

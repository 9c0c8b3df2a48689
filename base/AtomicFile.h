#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// Replaces a file as a whole: the bytes go to a temporary file in the same
// directory, are flushed to disk, and the temporary file is renamed over the
// target. A reader sees the old file or the new one, never half of either,
// and a failed write leaves the old file untouched.
class AtomicFile
{
public:
    static bool write(const QString& path, const QByteArray& bytes, mode_t mode = 0644,
                      QString* error = nullptr);
    // Copies a file's bytes under the same rule.
    static bool copy(const QString& from, const QString& to, QString* error = nullptr);
};

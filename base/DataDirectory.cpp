#include "base/DataDirectory.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

QString DataDirectory::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/halvex3");
}

// Created and writable: a directory the station cannot write would let it
// run for months without saving a single picture.
bool DataDirectory::ensure(const QString& path, QString* error)
{
    if (!QDir().mkpath(path + QStringLiteral("/temp"))) {
        if (error)
            *error = QStringLiteral("cannot create the data directory %1").arg(path);
        return false;
    }
    if (::access(QFile::encodeName(path).constData(), W_OK | X_OK) != 0) {
        if (error)
            *error = QStringLiteral("cannot write in the data directory %1: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

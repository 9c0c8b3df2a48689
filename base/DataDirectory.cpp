#include "base/DataDirectory.h"

#include <QDir>

QString DataDirectory::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/halvex3");
}

bool DataDirectory::ensure(const QString& path, QString* error)
{
    if (QDir().mkpath(path + QStringLiteral("/temp")))
        return true;
    if (error)
        *error = QStringLiteral("cannot create the data directory %1").arg(path);
    return false;
}

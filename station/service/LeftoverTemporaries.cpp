/*
 * Gathers the directories the station writes into and has AtomicFile remove the temporaries left
 * in each, adding up the counts for one log line. The directories of the bitmap and the JPEG come
 * from the upload settings, read from the data directory at each call.
 */
#include "station/service/LeftoverTemporaries.h"

#include "base/AtomicFile.h"
#include "base/EventLog.h"
#include "station/settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

int LeftoverTemporaries::removeAtStart(const QString& dataDirectory)
{
    UploadSettings upload;
    SettingsStore(dataDirectory).readUpload(upload);
    const QDir data(dataDirectory);
    // The remote service's copies of the command file pass through temp.
    QStringList directories{data.absolutePath(), data.absoluteFilePath(QStringLiteral("temp"))};
    for (const QString& path : {upload.CAM1_bmpAddr, upload.CAM1_jpgAddr}) {
        if (path.trimmed().isEmpty())
            continue;
        // A relative path is the data directory's, the station's working directory.
        const QString directory = QFileInfo(data.absoluteFilePath(path)).absolutePath();
        // When both pictures lie in one directory, or in the data directory, it is swept only
        // once.
        if (!directories.contains(directory))
            directories << directory;
    }
    int removed = 0;
    for (const QString& directory : directories)
        removed += AtomicFile::removeLeftovers(directory);
    if (removed > 0)
        EventLog::write(QStringLiteral("start: %1 temporary file(s) left by an interrupted write "
                                       "removed from %2")
                            .arg(removed)
                            .arg(directories.join(QStringLiteral(", "))));
    return removed;
}

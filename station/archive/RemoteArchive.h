#pragma once

#include "station/settings/StationConfig.h"
#include "station/settings/UploadSettings.h"

#include <QString>
#include <QStringList>

class UploadTransport;

// The archive's side of the FTP server: one file sent into the day's folder
// below the remote directory (made as needed, published by rename, through
// the station's uploader like the live picture), and a day removed a few
// files at a time (DELE of each file the day's index names, then RMD),
// through one bounded session of the connection test's FTP steps.
class RemoteArchive
{
public:
    // Files removed in one session: a session's DELEs must fit in a period.
    static constexpr int FilesPerSession = 10;

    RemoteArchive(const UploadSettings& settings, const StationConfig& config);

    // "ftp://…/<remote directory>/archive/<day>", the folder a day's files go to.
    QString dayAddress(const QString& day) const;

    // Sends one file ("2026-12-13/0710.jpg" below `archiveRoot`); the
    // uploader's result (0 when sent) and, on failure, its reason.
    int send(UploadTransport& transport, const QString& archiveRoot, const QString& file,
             QString* reason = nullptr) const;

    struct Removal
    {
        // Every file is gone from the server and the folder with them (or
        // the folder was never there): the day may go locally too.
        bool done = false;
        QStringList removed;
        // The first problem, with the server's reply; empty when none.
        QString problem;
    };
    // Removes up to FilesPerSession of `files` (names inside the day's
    // folder, index.json last) that are still on the server; a file the
    // server no longer has counts as removed. Bounded by FtpProbe::BudgetMs.
    Removal removeDay(const QString& day, const QStringList& files) const;

private:
    UploadSettings m_settings;
    StationConfig m_config;
};

#pragma once

#include <QList>
#include <QString>

struct CameraState;
struct SettingsRecord;

// caminfo.txt: the camera's state after a visitor's command, for the web
// page to read back. Ten "key",value records in Shift-JIS with CR LF; the
// receive state is a quoted text, the counters and flags bare integers.
class CamInfoFile
{
public:
    // receiveState: 0 the command was carried out, 1 it failed.
    static QList<SettingsRecord> records(const QString& userId, const CameraState& camera,
                                         int receiveState);

    // Replaces the file whole, so that a reader never sees half of it.
    static bool write(const QString& path, const QString& userId, const CameraState& camera,
                      int receiveState, QString* error);
};

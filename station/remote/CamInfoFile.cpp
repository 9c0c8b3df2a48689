/*
 * Builds the ten caminfo.txt records in the fixed order the web page reads them, then hands them
 * to SettingsRecordFile to write with mode 0644. The two helpers differ only in the record's third
 * field: set for text records, clear for integer ones.
 */
#include "station/remote/CamInfoFile.h"

#include "camera/CameraState.h"
#include "station/settings/SettingsRecordFile.h"

namespace {

SettingsRecord text(const QString& key, const QString& value)
{
    return SettingsRecord{key, value, true};
}

SettingsRecord integer(const QString& key, int value)
{
    return SettingsRecord{key, QString::number(value), false};
}

} // namespace

QList<SettingsRecord> CamInfoFile::records(const QString& userId, const CameraState& camera,
                                           int receiveState)
{
    // The receive state is an int but goes through text(), so it is written like the other text
    // records rather than as a bare integer like the counters.
    return {
        text(QStringLiteral("ユーザーＩＤ="), userId),
        text(QStringLiteral("指令時間="), camera.Command_Time),
        text(QStringLiteral("カメラ機種="), camera.Camera_type),
        integer(QStringLiteral("カメラアドレス(1-7)="), camera.Camera_Addr),
        text(QStringLiteral("受信状態(OK=0/ERROR=1)="), QString::number(receiveState)),
        integer(QStringLiteral("Tele/Wide方向への移動カウンタ（0～＋10）="), camera.Wide_count),
        integer(QStringLiteral("Down/Up方向への移動カウンタ（-10～＋10）="), camera.Up_count),
        integer(QStringLiteral("Left/Right方向への移動カウンタ（-10～＋10）="), camera.Right_count),
        integer(QStringLiteral("AEの有効/無効判定フラグ（1=有効/0＝無効）="), camera.AE_EN),
        integer(QStringLiteral("電源のON/OFF状態フラグ(1=ON/0=OFF)="), camera.POWER),
    };
}

bool CamInfoFile::write(const QString& path, const QString& userId, const CameraState& camera,
                        int receiveState, QString* error)
{
    // records() is rebuilt on each call, so the file always reflects the camera state at the
    // moment of writing.
    return SettingsRecordFile::write(path, records(userId, camera, receiveState), 0644, error);
}

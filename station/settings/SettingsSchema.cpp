/*
 * Describes each of the four settings files as an ordered list of fields, one per record position,
 * giving the key text written there, the setting's name, how its value is written and what it
 * means. Each list is built once, on the first call to fields, and kept in a function-local
 * static, so callers may hold the returned reference for the life of the program. Position order
 * here is the contract with SettingsStore, which pairs field i with the i-th member pointer of its
 * fieldRefs lists, so adding or moving an entry must be matched there.
 */
#include "station/settings/SettingsSchema.h"

namespace {

using K = SettingsFieldKind;

// Keys and meanings are decoded as UTF-8 because they hold non-ASCII text; the name is read as
// Latin-1, which suits the ASCII names used here.
SettingsField field(const char* key, const char* name, K kind, const char* meaning)
{
    return {QString::fromUtf8(key), QString::fromLatin1(name), kind, QString::fromUtf8(meaning)};
}

QList<SettingsField> uploadFields()
{
    // Twenty-three records, matching the twenty-three member pointers of
    // fieldRefs(UploadSettings&) one for one; the two Password entries are the ones SettingsStore
    // unscrambles on read and scrambles on write.
    return {
        field("カメラ1の画像ファイルアドレス＆ファイルパス(AVI)=", "CAM1_AVIAddr", K::Text,
              "local path or pattern of the AVI file"),
        field("カメラ1の画像ファイルアドレス＆ファイルパス(bmp)=", "CAM1_bmpAddr", K::Text,
              "local path of the bitmap file"),
        field("カメラ1の画像ファイルアドレス＆ファイルパス(jpg)=", "CAM1_jpgAddr", K::Text,
              "local path or pattern of the JPEG file"),
        field("カメラ1のリモ－トサ－バ－アドレス=", "ftp1_Addr", K::Text,
              "address of the upload server"),
        field("カメラ1のリモ－トサ－バ－のユ－ザ－ID=", "ftp1_id", K::Text,
              "user ID on the upload server"),
        field("カメラ1のリモ－トサ－バ－のパスワ－ド=", "ftp1_pwd", K::Password,
              "password on the upload server (scrambled)"),
        field("カメラ1の画像ファイルのリモ－トサ－バ－アドレス=", "CAM1_Remote_Addr", K::Text,
              "remote server address for the image file"),
        field("カメラ1の画像ファイルのリモ－トサ－バ－ファイルパス=", "Remote1_dir", K::Text,
              "remote directory on the server"),
        field("カメラ1の画像ファイルのProxyサ－バ－アドレス=", "Proxy1_Addr", K::Text,
              "proxy host"),
        field("カメラ1の画像ファイルのProxyサ－バ－Port=", "Proxy1_Port", K::Text, "proxy port"),
        field("カメラ1のProxy使用/未使用（1=使用/0＝未使用）=", "Proxy1_en", K::Integer,
              "1 use the proxy, 0 do not"),
        field("intranetへのファイルアップロ－ド周期（1000---->1second)=", "Cycle_Time1", K::Text,
              "period of the LAN (intranet) channel in milliseconds"),
        field("ftpへのファイルアップロ－ド周期（1000---->1second)=", "Cycle_Time2", K::Text,
              "period of the internet channel in milliseconds"),
        field("マイク1の音声WAVファイルアドレス＆ファイルパス=", "WAV1_Addr", K::Text,
              "local path or pattern of the WAV file"),
        field("マイク1の音声WAVファイルのリモ－トサ－バ－アドレス=", "WAV1_Remote_Addr", K::Text,
              "remote server address for the WAV file"),
        field("AVIファイルをアップロ－ドするか？　(1=アップロ－ド)", "AVI_up", K::Integer,
              "1 upload the AVI file, 0 not"),
        field("WAVファイルをアップロ－ドするか？　(1=アップロ－ド)", "WAV_up", K::Integer,
              "1 upload the WAV file, 0 not"),
        field("ダイアルアップ名称", "DialUpName", K::Text,
              "dial-up connection name; empty means no dial-up"),
        field("ダイアルアップユーザー名", "DialUpUser", K::Text, "dial-up user name"),
        field("ダイアルアップパスワード", "DialUpPass", K::Password,
              "dial-up password (scrambled)"),
        field("通信エラ－を無視するか？（0＝無視）", "Tx_status", K::Integer,
              "1 stop the live cycle when a transfer fails, 0 ignore transfer errors"),
        field("リモートコントロール競合禁止タイムアウト（秒）", "ExcTimeOut", K::Integer,
              "remote-control conflict time-out in seconds"),
        field("カメラ1のリモートサーバーURLパス", "OpenURLPass", K::Text,
              "base URL of the remote command file"),
    };
}

QList<SettingsField> timerFields()
{
    // Nine records; dates, times and intervals are free text, so an unset placeholder such as
    // __:__ loads and saves like any other value.
    return {
        field("オンタイマ－日付=", "OnDay", K::Text,
              "switch-on date yy/mm/dd, __/__/__ when unset"),
        field("オンタイマ－時刻=", "OnTime", K::Text, "switch-on time hh:mm, __:__ when unset"),
        field("オフタイマ－日付=", "OffDay", K::Text,
              "switch-off date yy/mm/dd, __/__/__ when unset"),
        field("オフタイマ－時刻=", "OffTime", K::Text, "switch-off time hh:mm, __:__ when unset"),
        field("オンタイマ－アクテイブ?(1=Yes/0=No)", "OnTimerActive", K::Integer,
              "1 the on/off timer is in force"),
        field("毎日タイマ－稼動？(1=Yes/0=No)", "EveryDayTimerActive", K::Integer,
              "1 the on/off times apply every day"),
        field("繰り返しタイマーアクティブ？", "LoopTimeActive", K::Integer,
              "1 the repeat timer is in force"),
        field("繰り返し時間=", "LoopTime", K::Text, "repeat interval in minutes, __ when unset"),
        field("繰り返し連続時間=", "LoopIntervalTime", K::Text,
              "length of each repeated run in minutes, __ when unset"),
    };
}

QList<SettingsField> pointFields()
{
    // The second key here is only the live-cycle spelling; writePoint swaps in the location-button
    // key when asked.
    return {
        field("カメラ設置場所=", "CAM1_point", K::Text, "where the camera stands"),
        field("撮影時刻=", "Shot_Time", K::Text, "date and time of the last shot"),
    };
}

QList<SettingsField> screenFields()
{
    // All four are IntegerText, so they are written as quoted digits yet must still parse as
    // 16-bit numbers when read.
    return {
        field("ドライバ選択=", "DriverIndex", K::IntegerText, "index of the capture driver"),
        field("インターネット=", "NetworkChoice", K::IntegerText,
              "upload channel: 0 internet, 1 LAN (intranet)"),
        field("jpeg縮小率=", "JpegReduction", K::IntegerText,
              "JPEG reduction: 0 full size, 1 half, 2 quarter, 3 eighth"),
        field("外部コントロール=", "ExternalControl", K::IntegerText,
              "external camera control: 0 off, 1 on"),
    };
}

} // namespace

const QList<SettingsField>& SettingsSchema::fields(SettingsFileId file)
{
    // All four lists are initialised on the first call, whatever file is asked for, and never
    // rebuilt afterwards.
    static const QList<SettingsField> upload = uploadFields();
    static const QList<SettingsField> timer = timerFields();
    static const QList<SettingsField> point = pointFields();
    static const QList<SettingsField> screen = screenFields();
    switch (file) {
    case SettingsFileId::Upload:
        return upload;
    case SettingsFileId::Timer:
        return timer;
    case SettingsFileId::Point:
        return point;
    case SettingsFileId::Screen:
        // Screen breaks out of the switch so that it and any value outside the enum both get the
        // screen layout, which also gives every path a return.
        break;
    }
    return screen;
}

QString SettingsSchema::fileName(SettingsFileId file)
{
    switch (file) {
    case SettingsFileId::Upload:
        return QStringLiteral("set.txt");
    case SettingsFileId::Timer:
        return QStringLiteral("timer.txt");
    case SettingsFileId::Point:
        return QStringLiteral("point.txt");
    case SettingsFileId::Screen:
        break;
    }
    // As in fields, Screen and any unlisted enum value both end here.
    return QStringLiteral("gamenset.txt");
}

QList<SettingsFileId> SettingsSchema::allFiles()
{
    // The order is Timer, Point, Upload, Screen, not the enum's declaration order; callers walking
    // every file see them in this order.
    return {SettingsFileId::Timer, SettingsFileId::Point, SettingsFileId::Upload,
            SettingsFileId::Screen};
}

std::optional<SettingsFileId> SettingsSchema::fromFileName(const QString& name)
{
    // The comparison is exact and case-sensitive, so "SET.TXT" or "set.txt " gives nothing.
    for (SettingsFileId file : allFiles()) {
        if (fileName(file) == name)
            return file;
    }
    return std::nullopt;
}

QString SettingsSchema::shotTimeKeyLiveCycle()
{
    return QStringLiteral("撮影時刻=");
}

QString SettingsSchema::shotTimeKeyLocationButton()
{
    // setRecord compares point.txt's second key with this spelling to keep whichever key the file
    // already had.
    return QStringLiteral("撮影時間=");
}

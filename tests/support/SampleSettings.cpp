/*
 * Builds the sample settings records tests start from. upload fills every upload field, while
 * timer and point give fixed timer and location records. station derives a local test station from
 * upload: it points the capture files into a data directory and switches off proxy, dial-up and
 * extra uploads. writeInternetStation stores such a record through SettingsStore, together with a
 * screen record whose NetworkChoice is 0.
 */
#include "tests/support/SampleSettings.h"

#include "station/settings/SettingsStore.h"

namespace SampleSettings {

UploadSettings upload()
{
    UploadSettings s;
    s.CAM1_AVIAddr = QStringLiteral("/srv/halvex3/capture.avi");
    s.CAM1_bmpAddr = QStringLiteral("/srv/halvex3/live.bmp");
    s.CAM1_jpgAddr = QStringLiteral("/srv/halvex3/l*.jpg");
    s.ftp1_Addr = QStringLiteral("ftp.example.jp  ");
    s.ftp1_id = QStringLiteral("camuser");
    s.ftp1_pwd = QStringLiteral("abc4xyz");
    s.CAM1_Remote_Addr = QStringLiteral("image.example.jp");
    s.Remote1_dir = QStringLiteral("/halvex2/駅前");
    s.Proxy1_Addr = QStringLiteral("proxy.example.jp");
    s.Proxy1_Port = QStringLiteral("8080");
    s.Proxy1_en = 1;
    s.Cycle_Time1 = QStringLiteral("1000");
    s.Cycle_Time2 = QStringLiteral("4000");
    s.WAV1_Addr = QStringLiteral("/srv/halvex3/*.wav");
    s.WAV1_Remote_Addr = QStringLiteral("sound.example.jp");
    s.AVI_up = 1;
    s.WAV_up = 0;
    s.DialUpName = QStringLiteral("  会社のプロバイダ");
    s.DialUpUser = QStringLiteral("dialuser");
    s.DialUpPass = QStringLiteral("dial pw");
    s.Tx_status = 1;
    s.ExcTimeOut = 60;
    s.OpenURLPass = QStringLiteral("http://www.example.jp/halvex2/");
    return s;
}

TimerSettings timer()
{
    TimerSettings t;
    t.OnDay = QStringLiteral("26/12/12");
    t.OnTime = QStringLiteral("08:05");
    t.OffDay = QStringLiteral("__/__/__");
    t.OffTime = QStringLiteral("17:30");
    t.OnTimerActive = 1;
    t.EveryDayTimerActive = 0;
    t.LoopTimeActive = 1;
    t.LoopTime = QStringLiteral("15");
    t.LoopIntervalTime = QStringLiteral("__");
    return t;
}

PointInfo point()
{
    return {QStringLiteral("駅前広場　時計台の上"), QStringLiteral("2026/12/12  08:05:00")};
}

UploadSettings station(const QString& dataDirectory, const QString& server)
{
    // Starting from upload() keeps the fields not overridden here, such as remote addresses, cycle
    // times, timeout and URL, at their sample values.
    UploadSettings s = upload();
    const auto inData = [&dataDirectory](const char* name) {
        // Joins with a slash, so a dataDirectory of /tmp/x gives /tmp/x/live.jpg.
        return dataDirectory + QLatin1Char('/') + QLatin1String(name);
    };
    s.CAM1_AVIAddr = inData("capture.avi");
    s.CAM1_bmpAddr = inData("live.bmp");
    s.CAM1_jpgAddr = inData("live.jpg");
    s.WAV1_Addr = inData("voice.wav");
    // With the default empty server, the FTP address is left empty.
    s.ftp1_Addr = server;
    s.ftp1_id = QStringLiteral("cam");
    s.ftp1_pwd = QStringLiteral("secret");
    s.Remote1_dir = QStringLiteral("/halvex2");
    s.Proxy1_en = 0;
    s.AVI_up = 0;
    s.WAV_up = 0;
    s.DialUpName.clear();
    s.DialUpUser.clear();
    s.DialUpPass.clear();
    s.Tx_status = 0;
    return s;
}

bool writeInternetStation(const QString& dataDirectory, const UploadSettings& upload)
{
    // Because && short-circuits, writeScreen runs only after writeUpload succeeds; false from
    // either means the station's files may be incomplete.
    const SettingsStore store(dataDirectory);
    ScreenSettings screen;
    screen.NetworkChoice = 0;
    return store.writeUpload(upload) && store.writeScreen(screen);
}

} // namespace SampleSettings

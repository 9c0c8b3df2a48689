/*
 * Runs UploadDriver's FTP upload against a transport and a host that only record what they are
 * asked, then checks the recorded URLs, file paths, call order, banner, timer and live-cycle
 * state. The fixture gives each test one transport, host and driver. The results table builds
 * fresh ones per case so that counts do not carry over between cases. Each run starts from
 * settings(), whose login fields carry blanks. The dial-up test gives the driver a factory for a
 * RasDialer whose program always fails, and expects nothing to be sent and one message box.
 */
#include "station/core/UploadDriver.h"

#include "base/EventLog.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/RecordingTransport.h"
#include "tests/support/SampleSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RecordingHost : public UploadDriverHost
{
public:
    // Only this overload stores a caption. A later call without a caption leaves the earlier one
    // in bannerCaption, which the "unknown code keeps caption" case relies on.
    void showBanner(const QString& caption) override
    {
        bannerCaption = caption;
        bannerShown = true;
    }
    void showBanner() override { bannerShown = true; }
    void hideBanner() override { bannerShown = false; }
    void setTimer2Enabled(bool enabled) override { timer2Enabled = enabled; }
    // Stopping live also turns timer2 off here, so a case that stops the live cycle ends with
    // timer2 off unless the driver enables it again afterwards.
    void StopLive() override
    {
        ++stopLiveCalls;
        timer2Enabled = false;
    }
    // Set per case to choose whether a failed transfer stops the live cycle.
    bool stopOnErrorChecked() const override { return stopOnError; }
    void clearStatusCode() override { ++statusCleared; }

    QString bannerCaption;
    bool bannerShown = false;
    bool timer2Enabled = false;
    bool stopOnError = false;
    int stopLiveCalls = 0;
    int statusCleared = 0;
};

// The login fields carry blanks at both ends, which only the first transfer
// of a run trims.
UploadSettings settings()
{
    UploadSettings s =
        SampleSettings::station(QStringLiteral("/data"), QStringLiteral(" ftp.example.org "));
    s.ftp1_id = QStringLiteral(" cam ");
    s.ftp1_pwd = QStringLiteral(" secret ");
    s.Remote1_dir = QStringLiteral(" /halvex2");
    // A wildcard pattern, sent only when WAV_up is set.
    s.WAV1_Addr = QStringLiteral("/data/*.wav");
    return s;
}

class UploadDriverTest : public ::testing::Test
{
protected:
    RecordingTransport transport;
    RecordingHost host;
    // Declared after transport and host because it binds to both. Members are built in declaration
    // order, so moving it above them would bind it to objects not yet constructed.
    UploadDriver driver{QStringLiteral("/data"), transport, host};
    MessageBoxRecorder m_boxes;
};

TEST_F(UploadDriverTest, TargetAddressIsTrimmedOnlyForTheFirstTransfer)
{
    UploadSettings s = settings();
    // The trimmed address keeps the blank after the user name and after the host, while the
    // password and the directory's leading blank are dropped.
    EXPECT_EQ(UploadDriver::targetAddress(s, true),
              QStringLiteral("ftp://cam :secret@ftp.example.org /halvex2"));
    EXPECT_EQ(UploadDriver::targetAddress(s, false),
              QStringLiteral("ftp:// cam  : secret @ ftp.example.org  /halvex2"));
    // Without its "/" the directory would run into the server's name.
    UploadSettings relative = s;
    relative.Remote1_dir = QStringLiteral("halvex2");
    // A directory without a leading slash gets one put between host and directory.
    EXPECT_EQ(UploadDriver::targetAddress(relative, true),
              QStringLiteral("ftp://cam :secret@ftp.example.org/halvex2"));

    // One run makes two transfers: the first uses the trimmed address and the second the untrimmed
    // one.
    driver.FTPUP(s);
    ASSERT_EQ(transport.urls.size(), 2);
    EXPECT_EQ(transport.urls[0], UploadDriver::targetAddress(s, true));
    EXPECT_EQ(transport.urls[1], UploadDriver::targetAddress(s, false));
}

TEST_F(UploadDriverTest, SendsTwoFilesOrFourWithTheExtras)
{
    UploadSettings s = settings();
    driver.FTPUP(s);
    EXPECT_EQ(transport.files,
              QStringList({QStringLiteral("/data/l*.jpg"), QStringLiteral("/data/point.txt")}));
    // One Start per file sent.
    EXPECT_EQ(transport.calls.count(QStringLiteral("Start")), 2);

    // The recording transport keeps files across runs, so the list is emptied before the second
    // run.
    transport.files.clear();
    s.AVI_up = 1;
    s.WAV_up = 1;
    driver.FTPUP(s);
    EXPECT_EQ(transport.files,
              QStringList({QStringLiteral("/data/l*.jpg"), QStringLiteral("/data/point.txt"),
                           QStringLiteral("/data/capture.avi"), QStringLiteral("/data/*.wav")}));
    // No DialUpName is set, so the driver never builds a dialer.
    EXPECT_FALSE(driver.hasDialer());
}

// Each transfer is cleared before and after, and carries halvex3.conf's
// TLS, rename, passive and folder choices.
TEST_F(UploadDriverTest, EachTransferIsClearedBeforeAndAfter)
{
    StationConfig config;
    config.ftpTls = true;
    config.ftpCreateDirs = false;
    // With ftpTls on and ftpCreateDirs off, the last Options value is 0.
    driver.FTPUP(settings(), config);
    // Each transfer is Clear, Visible=0, Options, URL, FilePath, Start, and the run ends with one
    // more Clear and Visible=0.
    const QStringList expected = {"Clear",           "Visible=0", "Options=1,1,1,0", "URL",
                                  "FilePath",        "Start",     "Clear",           "Visible=0",
                                  "Options=1,1,1,0", "URL",       "FilePath",        "Start",
                                  "Clear",           "Visible=0"};
    EXPECT_EQ(transport.calls, expected);
    // The status code is cleared once per run, not once per transfer.
    EXPECT_EQ(host.statusCleared, 1);
}

// A failed transfer's line says what the uploader saw; a good one says no more.
TEST_F(UploadDriverTest, FailureLineCarriesTheUploadersReason)
{
    QStringList lines;
    // The previous sink is restored below, so later tests do not write into this local list after
    // it goes out of scope.
    const EventLog::Sink previous =
        EventLog::setSink([&lines](const QString& line) { lines << line; });
    // Results are used in transfer order: the JPEG pattern gets -4 and point.txt gets 0.
    transport.results = {-4, 0};
    transport.reason =
        QStringLiteral("送信エラー  5  553 Prohibited file name: halvex2/.live.jpg.part");
    driver.FTPUP(settings());
    EventLog::setSink(previous);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(
        "upload: /data/l*.jpg: result -4 送信エラー: 送信エラー  5  553 Prohibited file name: "
        "halvex2/.live.jpg.part")))
        << lines[0].toStdString();
    EXPECT_TRUE(
        lines[1].endsWith(QStringLiteral("upload: /data/point.txt: result 0 アップロ－ド正常終了")))
        << lines[1].toStdString();
}

TEST_F(UploadDriverTest, ResultDecidesBannerAndLiveCycle)
{
    struct Case
    {
        const char* name;
        QList<int> results;
        bool stopOnError;
        bool bannerShown;
        QString caption;
        int stopLiveCalls;
        bool timer2Enabled;
    };
    // With stopOnError set, each -3 calls StopLive: once in "jpeg failed, point good", where the
    // later success hides the banner and timer2 ends on, and twice in "server down, stop", where
    // timer2 stays off. Without stopOnError, a failure leaves the banner shown with the caption
    // for its code.
    const Case cases[] = {
        {"all good", {0, 0}, true, false, "アップロ－ド正常終了", 0, true},
        {"jpeg failed, point good", {-3, 0}, true, false, "アップロ－ド正常終了", 1, true},
        {"point failed, go on", {0, -4}, false, true, "送信エラー", 0, true},
        {"server down, stop", {-3, -3}, true, true, "接続エラー", 2, false},
        {"cancelled", {0, -2}, false, true, "キャンセル", 0, true},
        {"server error", {0, -5}, false, true, "サーバエラー", 0, true},
        {"url error", {-1, -1}, false, true, "URLエラー", 0, true},
        {"unknown code keeps caption", {0, -9}, false, true, "ファイルアップロ－ド", 0, true},
    };
    for (const Case& c : cases) {
        // Fresh transport and host per case, so captions and call counts do not leak from one case
        // into the next.
        RecordingTransport t;
        RecordingHost h;
        h.stopOnError = c.stopOnError;
        t.results = c.results;
        UploadDriver d(QStringLiteral("/data"), t, h);
        d.FTPUP(settings());
        EXPECT_EQ(h.bannerShown, c.bannerShown) << c.name;
        EXPECT_EQ(h.bannerCaption, c.caption) << c.name;
        EXPECT_EQ(h.stopLiveCalls, c.stopLiveCalls) << c.name;
        EXPECT_EQ(h.timer2Enabled, c.timer2Enabled) << c.name;
        // Both transfers start even when the first fails.
        EXPECT_EQ(t.calls.count(QStringLiteral("Start")), 2) << c.name;
    }
}

// A stand-in nmcli that fails every activation, first on the dialer's path.
TEST_F(UploadDriverTest, DialUpFailureSendsNothing)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("nmcli"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script writes an activation error to stderr and exits with 4.
    file.write("#!/bin/sh\necho 'Error: Connection activation failed.' >&2\nexit 4\n");
    file.close();
    // The owner needs execute permission for the dialer to run the script as its program.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A zero settle delay and 5-second timeouts keep a failed dial short.
    UploadDriver dialling(QStringLiteral("/data"), transport, host, [&] {
        RasDialer::Options options;
        options.program = script;
        options.settleDelayMs = 0;
        options.dialTimeoutMs = 5000;
        options.commandTimeoutMs = 5000;
        return std::make_unique<RasDialer>(options);
    });
    UploadSettings s = settings();
    // A non-empty dial-up name makes FTPUP dial before sending anything.
    s.DialUpName = QStringLiteral("isp");
    EXPECT_NE(dialling.FTPUP(s), 0);
    EXPECT_TRUE(transport.calls.isEmpty());
    ASSERT_EQ(m_boxes.boxes.size(), 1);
    EXPECT_EQ(m_boxes.boxes[0].caption, QStringLiteral("ダウンロード"));
    EXPECT_EQ(m_boxes.boxes[0].text, QStringLiteral("ダイアルアップ接続に失敗しました"));
    EXPECT_EQ(m_boxes.boxes[0].icon, MessageBoxHook::Icon::None);
    // The dialer is not kept after the dial fails.
    EXPECT_FALSE(dialling.hasDialer());
    // The caption shown before dialing is still the last one set.
    EXPECT_EQ(host.bannerCaption, QStringLiteral("ファイルアップロ－ド"));
}

} // namespace

// The station end to end on the internet channel: the real capture control on
// GStreamer's test pattern, the real uploader, and a pyftpdlib server.
#include "base/WindowTimer.h"
#include "capture/CaptureBackend.h"
#include "capture/CapturePanel.h"
#include "station/settings/SettingsStore.h"
#include "station/settings/StationConfig.h"
#include "station/windows/frmCapTest.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SampleSettings.h"
#include "tests/support/ftp/FtpServerProcess.h"
#include "tests/support/ftp/VsftpdServer.h"
#include "uploader/control/Tovrasend.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file cannot be opened, so two missing files compare equal; the
// live test checks that the local file is non-empty before comparing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a temporary data directory and a temporary FTP root, and SetUp starts a pyftpdlib
// server that logs in as cam:secret.
class StationUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // halvex2 is created in the server root up front, because remote() reads the uploaded
        // files from there.
        ASSERT_TRUE(QDir(m_ftpRoot.path()).mkpath(QStringLiteral("halvex2")));
        // Port 0 lets the server choose a port; startServer reads back the port it actually uses.
        startServer(0);
    }

    void startServer(int port, double greetDelaySeconds = 0)
    {
        // Calling startServer again replaces and destroys the previous server, which is how the
        // delay and restart tests change it.
        m_server = std::make_unique<FtpServerProcess>();
        QStringList arguments = {QStringLiteral("--root"), m_ftpRoot.path(),
                                 QStringLiteral("--user"), QStringLiteral("cam:secret")};
        // A port is passed only when nonzero, which lets the restart keep the port already written
        // into the settings.
        if (port != 0)
            arguments << QStringLiteral("--port") << QString::number(port);
        if (greetDelaySeconds > 0)
            arguments << QStringLiteral("--greet-delay") << QString::number(greetDelaySeconds);
        ASSERT_TRUE(m_server->start(QStringLiteral("pyftpd_launcher.py"), arguments))
            << m_server->error().toStdString();
        m_port = m_server->port();
    }

    // aviUp sets both AVI_up and WAV_up, stopOnError goes into Tx_status and period into
    // Cycle_Time2; NetworkChoice is written as 0 in every test.
    void writeSettings(int aviUp, int stopOnError, const QString& period = "300")
    {
        SettingsStore store(m_data.path());
        UploadSettings upload =
            SampleSettings::station(m_data.path(), QStringLiteral("127.0.0.1:%1:5").arg(m_port));
        upload.Cycle_Time2 = period;
        upload.AVI_up = qint16(aviUp);
        upload.WAV_up = qint16(aviUp);
        upload.Tx_status = qint16(stopOnError);
        ASSERT_TRUE(store.writeUpload(upload));
        ScreenSettings screen;
        screen.NetworkChoice = 0;
        ASSERT_TRUE(store.writeScreen(screen));
    }

    QString remote(const char* name) const
    {
        return m_ftpRoot.filePath(QStringLiteral("halvex2/") + QLatin1String(name));
    }
    QString local(const char* name) const { return m_data.filePath(QLatin1String(name)); }

    QTemporaryDir m_data;
    QTemporaryDir m_ftpRoot;
    std::unique_ptr<FtpServerProcess> m_server;
    int m_port = 0;
    MessageBoxRecorder m_boxes;
};

TEST_F(StationUploadTest, LiveStationKeepsTheServerFresh)
{
    writeSettings(0, 1);
    frmCapTest window(m_data.path());
    // IT_select is read from the settings just written; the test needs it to be 0.
    ASSERT_EQ(window.state().IT_select, 0);
    // The spy counts one OnStart per transfer.
    QSignalSpy starts(window.Tovrasend1, &Tovrasend::OnStart);
    window.Command2->click();
    // Six starts show that the live cycle has uploaded repeatedly rather than just once.
    QTRY_VERIFY_WITH_TIMEOUT(starts.count() >= 6, 30000);
    // The second click switches live off; the wait lets the shot already in progress finish.
    window.Command2->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isShotRunning(), 10000);

    EXPECT_EQ(window.state().LIVE_Running, 0);
    EXPECT_FALSE(window.Timer2->Enabled());
    ASSERT_FALSE(readAll(local("live.jpg")).isEmpty());
    EXPECT_EQ(readAll(remote("live.jpg")), readAll(local("live.jpg")));
    EXPECT_EQ(readAll(remote("point.txt")), readAll(local("point.txt")));
    // After success, Label16 keeps the success text but is hidden.
    EXPECT_EQ(window.Label16->text(), QStringLiteral("アップロ－ド正常終了"));
    EXPECT_TRUE(window.Label16->isHidden());
    EXPECT_FALSE(window.state().FTPFlag);
    EXPECT_TRUE(m_boxes.boxes.isEmpty()) << m_boxes.texts().join(QLatin1Char('|')).toStdString();
}

// halvex3.conf asks for TLS: the shot's files reach a server that takes
// nothing else (vsftpd requiring TLS and verifying it against its own
// certificate), each stored under a temporary name and renamed.
TEST_F(StationUploadTest, PublishesOverTlsByRename)
{
    VsftpdServer vsftpd;
    ASSERT_TRUE(vsftpd.start()) << vsftpd.error().toStdString();
    SettingsStore store(m_data.path());
    UploadSettings upload = SampleSettings::station(
        m_data.path(), QStringLiteral("localhost:%1:10").arg(vsftpd.port()));
    // Logs in anonymously to vsftpd, with files going into its up directory.
    upload.ftp1_id = QStringLiteral("anonymous");
    upload.ftp1_pwd = QStringLiteral("station@example.jp");
    upload.Remote1_dir = QStringLiteral("up");
    ASSERT_TRUE(store.writeUpload(upload));
    StationConfig config;
    config.ftpTls = true;
    config.ftpCaFile = vsftpd.certificate();
    ASSERT_TRUE(config.write(m_data.path()));
    // Each local file is its own name followed by 20000 bytes, so the two files differ and each is
    // large enough to need more than a trivial transfer.
    for (const char* name : {"live.jpg", "point.txt"}) {
        QFile file(local(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(name) + QByteArray(20000, 'x'));
    }

    frmCapTest window(m_data.path());
    // FTPUP is called directly, with no live run and no capture.
    window.FTPUP();
    const QString up = vsftpd.root() + QStringLiteral("/up/");
    EXPECT_EQ(readAll(up + QStringLiteral("live.jpg")), readAll(local("live.jpg")));
    EXPECT_EQ(readAll(up + QStringLiteral("point.txt")), readAll(local("point.txt")));
    // Hidden files are listed too, so a temporary name left over from a failed rename would show
    // up here.
    EXPECT_EQ(QDir(up).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("live.jpg"), QStringLiteral("point.txt")}));
    // vsftpd may write its log a moment after its reply.
    const auto logged = [&vsftpd](const char* line) {
        // Polls the log for up to 5 s.
        return QTest::qWaitFor([&] { return vsftpd.protocolLog().contains(line); }, 5000);
    };
    EXPECT_TRUE(logged("AUTH TLS")) << vsftpd.protocolLog().toStdString();
    EXPECT_TRUE(logged("RNTO up/live.jpg")) << vsftpd.protocolLog().toStdString();
    EXPECT_EQ(window.Label16->text(), QStringLiteral("アップロ－ド正常終了"));
}

// Whoever switches live off while a shot's upload waits for a slow server, the
// run finishes its transfers and then no further shot or upload follows.
TEST_F(StationUploadTest, StopDuringAnUploadEndsTheCycle)
{
    struct Case
    {
        const char* name;
        std::function<void(frmCapTest&, QDateTime&)> stop;
    };
    // Each way of stopping runs in a new window, against the same server and settings.
    const Case cases[] = {
        {"live button", [](frmCapTest& window, QDateTime&) { window.Command2->click(); }},
        {"schedule's off time",
         [](frmCapTest& window, QDateTime& now) {
             // The clock is fixed at 10:00:30 with the off time at 10:01; adding 60 s gives
             // 10:01:30, past the off time, and Timer1_Timer then applies the schedule.
             now = now.addSecs(60);
             window.Timer1_Timer();
         }},
    };
    // The server is restarted with a 1 s greeting delay, so the upload is still waiting when the
    // stop fires 300 ms after the first start.
    startServer(0, 1.0);
    writeSettings(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmCapTest window(m_data.path());
        QDateTime now(QDate(2026, 12, 13), QTime(10, 0, 30));
        // The lambda captures now by reference, so the change made by the stop action reaches the
        // window's clock.
        window.setClock([&now] { return now; });
        // The window is scheduled every day from 09:00 to 10:01, so at 10:00:30 live is within its
        // on period.
        window.state().timerSettings.OnTimerActive = 1;
        window.state().timerSettings.EveryDayTimerActive = 1;
        window.state().timerSettings.OnTime = QStringLiteral("09:00");
        window.state().timerSettings.OffTime = QStringLiteral("10:01");
        QSignalSpy starts(window.Tovrasend1, &Tovrasend::OnStart);
        bool stopped = false;
        // Only the first start arms the stop; the flag keeps later starts from scheduling it
        // again.
        QObject::connect(window.Tovrasend1, &Tovrasend::OnStart, &window, [&] {
            if (!stopped) {
                stopped = true;
                QTimer::singleShot(300, &window, [&] { c.stop(window, now); });
            }
        });

        window.Command2->click();
        // Waits both for the stop to have fired and for the shot in progress to finish.
        QTRY_VERIFY_WITH_TIMEOUT(stopped && !window.isShotRunning(), 20000);
        EXPECT_EQ(window.state().LIVE_Running, 0);
        EXPECT_EQ(window.Text9->text(), QStringLiteral("ライブ停止中"));
        EXPECT_FALSE(window.Timer2->Enabled());
        // The shot's two transfers, then status.json, so that the web page
        // can tell that the station is off; no shot follows the stop.
        QTRY_COMPARE_WITH_TIMEOUT(starts.count(), 3, 10000);
        // wait returning false means no further OnStart came within 1.5 s.
        EXPECT_FALSE(starts.wait(1500)) << "an upload followed the stop";
        EXPECT_TRUE(QFileInfo::exists(remote("status.json")));
    }
}

TEST_F(StationUploadTest, ExtrasMakeFourTransfers)
{
    // 1 turns on both the AVI and the WAV uploads.
    writeSettings(1, 0);
    QFile avi(local("capture.avi"));
    ASSERT_TRUE(avi.open(QIODevice::WriteOnly));
    avi.write(QByteArray(5000, 'a'));
    avi.close();
    QFile wav(local("voice.wav"));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write(QByteArray(3000, 'w'));
    wav.close();

    frmCapTest window(m_data.path());
    QSignalSpy starts(window.Tovrasend1, &Tovrasend::OnStart);
    // The count is checked as soon as the call returns, so the cycle finishes all its transfers
    // inside Timer2_Timer: the shot's two plus the AVI and WAV files.
    window.Timer2_Timer();
    EXPECT_EQ(starts.count(), 4);
    EXPECT_EQ(readAll(remote("capture.avi")), readAll(local("capture.avi")));
    EXPECT_EQ(readAll(remote("voice.wav")), readAll(local("voice.wav")));
    EXPECT_TRUE(window.Label16->isHidden());
}

TEST_F(StationUploadTest, ServerDownStopsTheCycleOnlyWithStopOnError)
{
    // With stop on error set, a failed connection must end live.
    writeSettings(0, 1);
    {
        frmCapTest window(m_data.path());
        window.Command2->click();
        // The server is killed after live has started, so the next cycle cannot connect.
        m_server->kill();
        window.Timer2_Timer();
        EXPECT_EQ(window.Label16->text(), QStringLiteral("接続エラー"));
        EXPECT_TRUE(window.Label16->isVisible());
        EXPECT_EQ(window.state().LIVE_Running, 0);
        EXPECT_EQ(window.Text9->text(), QStringLiteral("ライブ停止中"));
        EXPECT_FALSE(window.Timer2->Enabled());
    }

    // Without stop on error, the same failure shows the error but live and Timer2 keep running.
    writeSettings(0, 0);
    frmCapTest window(m_data.path());
    window.Command2->click();
    window.Timer2_Timer();
    EXPECT_EQ(window.Label16->text(), QStringLiteral("接続エラー"));
    EXPECT_EQ(window.state().LIVE_Running, 1);
    EXPECT_TRUE(window.Timer2->Enabled());

    // The port is copied first because startServer overwrites m_port; the restart uses the same
    // port, since the settings still name it.
    const int port = m_port;
    startServer(port);
    // The next cycle succeeds, hides the label again and uploads the shot.
    window.Timer2_Timer();
    EXPECT_EQ(window.Label16->text(), QStringLiteral("アップロ－ド正常終了"));
    EXPECT_TRUE(window.Label16->isHidden());
    EXPECT_EQ(readAll(remote("live.jpg")), readAll(local("live.jpg")));
}

TEST_F(StationUploadTest, CloseDuringARunEndsTheProgramAfterIt)
{
    writeSettings(0, 0);
    frmCapTest window(m_data.path());
    QSignalSpy ended(&window, &frmCapTest::programEnded);
    QSignalSpy starts(window.Tovrasend1, &Tovrasend::OnStart);
    // At the first transfer start the window is closed mid-run, and programEnded must not fire
    // yet; the ENDFlag check makes the handler close only while the flag is still clear.
    QObject::connect(window.Tovrasend1, &Tovrasend::OnStart, &window, [&] {
        if (!window.state().ENDFlag) {
            window.close();
            EXPECT_TRUE(ended.isEmpty());
        }
    });
    window.Command2->click();
    // The run then finishes: two transfers, programEnded once, both timers stopped, and point.txt
    // on the server.
    window.Timer2_Timer();
    EXPECT_TRUE(window.state().ENDFlag);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(starts.count(), 2);
    EXPECT_FALSE(window.Timer2->Enabled());
    EXPECT_FALSE(window.Timer1->Enabled());
    EXPECT_TRUE(QFile::exists(remote("point.txt")));
}

// A stand-in nmcli first on PATH refuses to bring the entry up.
TEST_F(StationUploadTest, DialUpFailureSendsNothing)
{
    // The script prints an error and exits with status 4, and its directory goes first on PATH, so
    // the dial-up step runs it instead of any other nmcli.
    QTemporaryDir bin;
    QFile nmcli(bin.filePath(QStringLiteral("nmcli")));
    ASSERT_TRUE(nmcli.open(QIODevice::WriteOnly));
    nmcli.write("#!/bin/sh\necho 'Error: Connection activation failed.' >&2\nexit 4\n");
    nmcli.close();
    nmcli.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The original PATH is kept and put back once the cycle has run.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);

    writeSettings(0, 0);
    SettingsStore store(m_data.path());
    // The settings are read back and written again with only DialUpName set, so the cycle tries to
    // dial before it uploads.
    UploadSettings upload;
    store.readUpload(upload);
    upload.DialUpName = QStringLiteral("isp");
    ASSERT_TRUE(store.writeUpload(upload));

    frmCapTest window(m_data.path());
    QSignalSpy starts(window.Tovrasend1, &Tovrasend::OnStart);
    window.Command2->click();
    window.Timer2_Timer();
    qputenv("PATH", path);

    // A failed dial shows its message and starts no transfer, while live and Timer2 keep running.
    EXPECT_TRUE(m_boxes.texts().contains(QStringLiteral("ダイアルアップ接続に失敗しました")));
    EXPECT_EQ(starts.count(), 0);
    EXPECT_FALSE(window.state().FTPFlag);
    EXPECT_FALSE(QFile::exists(remote("point.txt")));
    EXPECT_EQ(window.state().LIVE_Running, 1);
    EXPECT_TRUE(window.Timer2->Enabled());
}

} // namespace

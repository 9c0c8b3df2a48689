// The remote camera service on the internet channel, against the servers a
// web host has: pyftpdlib takes the station's uploads and a real HTTP server
// serves the same directory, so what the station publishes is what it
// fetches back. The camera is the simulator on a pseudo-terminal.
#include "station/core/StationState.h"
#include "station/core/TovrasendTransport.h"
#include "station/core/UploadDriver.h"
#include "station/remote/Inet.h"
#include "station/remote/RemoteService.h"
#include "tests/support/CommandFileWriter.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SampleSettings.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/ftp/FtpServerProcess.h"
#include "uploader/control/TovrasendCore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(RemoteTransfers, AddressesOfTheRemoteDirectory)
{
    const struct
    {
        const char* base;
        const char* directory;
        const char* fetch;
        const char* upload;
    } cases[] = {
        {"http://www.example.jp/", "halvex2", "http://www.example.jp/halvex2/command.txt",
         "ftp://cam :secret@ftp.example.jp:21:10/halvex2"},
        {"http://www.example.jp", "/halvex2", "http://www.example.jp/halvex2/command.txt",
         "ftp://cam :secret@ftp.example.jp:21:10/halvex2"},
        {"http://www.example.jp/~cam/", "/", "http://www.example.jp/~cam//command.txt",
         "ftp://cam :secret@ftp.example.jp:21:10/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        UploadSettings settings = SampleSettings::station(QStringLiteral("/tmp"));
        settings.ftp1_Addr = QStringLiteral("  ftp.example.jp:21:10 ");
        settings.ftp1_id = QStringLiteral(" cam");
        settings.ftp1_pwd = QStringLiteral("secret ");
        settings.OpenURLPass = QString::fromUtf8(c.base);
        settings.Remote1_dir = QString::fromUtf8(c.directory);
        TovrasendCore control;
        TovrasendTransport transport(control);
        Inet inet;
        const StationConfig config;
        RemoteTransfers transfers(settings, config, transport, inet, [](const QString&) {});
        EXPECT_EQ(transfers.DownLoad_Url(QStringLiteral("command.txt")),
                  QString::fromUtf8(c.fetch));
        EXPECT_EQ(UploadDriver::targetAddress(settings, true), QString::fromUtf8(c.upload));
    }
}

class RemoteInternetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("NO_PROXY", "*");
        ASSERT_TRUE(QDir(m_data.path()).mkpath(QStringLiteral("temp")));
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("halvex2")));
        ASSERT_TRUE(startFtp(m_ftp)) << m_ftp.error().toStdString();
        ASSERT_TRUE(m_web.start(QStringLiteral("http/fetch_httpd.py"),
                                {m_root.path(), m_data.filePath(QStringLiteral("requests"))}))
            << m_web.error().toStdString();
        QString error;
        ASSERT_TRUE(m_simulator.start(&error)) << error.toStdString();
        m_state.IT_select = 0;
        m_state.uploadSettings = SampleSettings::station(
            m_data.path(), QStringLiteral("127.0.0.1:%1:10").arg(m_ftp.port()));
        m_state.uploadSettings.Remote1_dir = QStringLiteral("halvex2");
        m_state.uploadSettings.Cycle_Time2 = QStringLiteral("200");
        m_state.uploadSettings.ExcTimeOut = 60;
        m_state.uploadSettings.OpenURLPass =
            QStringLiteral("http://127.0.0.1:%1/").arg(m_web.port());
        m_inet.setTimeout(500);
        m_service = std::make_unique<RemoteService>(m_data.path(), m_state, m_transport, m_inet);
        m_service->Form_Load();
    }

    // pyftpdlib on the web host's directory; a greeting delay makes it slow.
    bool startFtp(FtpServerProcess& server, const QString& greetDelaySeconds = QString()) const
    {
        QStringList arguments = {QStringLiteral("--root"), m_root.path(), QStringLiteral("--user"),
                                 QStringLiteral("cam:secret")};
        if (!greetDelaySeconds.isEmpty())
            arguments << QStringLiteral("--greet-delay") << greetDelaySeconds;
        return server.start(QStringLiteral("pyftpd_launcher.py"), arguments);
    }

    QString onServer(const QString& name) const
    {
        return m_root.filePath(QStringLiteral("halvex2/") + name);
    }

    // One cycle on a fake monotonic clock; the packets it put on the line.
    QStringList cycle()
    {
        m_simulator.clearTranscript();
        m_service->Timer1_Timer();
        return m_simulator.cameraPackets();
    }

    // The values of the caminfo.txt on the server, by position.
    QStringList serverCamInfo() const
    {
        QStringList values;
        if (const auto records = SettingsRecordFile::read(onServer(QStringLiteral("caminfo.txt"))))
            for (const SettingsRecord& record : *records)
                values << record.value;
        return values;
    }

    void startOnFakeClock()
    {
        m_service->setMonotonicClock([this] { return m_now; });
        m_service->Init_Form();
        m_service->Timer1().setEnabled(false);
    }

    QTemporaryDir m_data;
    QTemporaryDir m_root;
    FtpServerProcess m_ftp;
    FtpServerProcess m_web;
    SimulatorProcess m_simulator;
    MessageBoxRecorder m_boxes;
    StationState m_state;
    TovrasendCore m_uploader;
    TovrasendTransport m_transport{m_uploader};
    Inet m_inet;
    std::unique_ptr<RemoteService> m_service;
    qint64 m_now = 1000;
};

// Start, a visitor's pan, stop: each file on the server is what the web page
// reads next.
TEST_F(RemoteInternetTest, CommandsTravelThroughTheWebHost)
{
    m_service->Init_Form();
    m_service->Timer1().setEnabled(false);
    EXPECT_TRUE(m_boxes.boxes.isEmpty()) << m_boxes.texts().join('\n').toStdString();
    EXPECT_EQ(firstRecord(onServer(QStringLiteral("command.txt"))),
              QStringList({RemoteCommand::NoCommand, RemoteCommand::NoCommandRemark}));
    const QByteArray served =
        m_inet.OpenURL(m_service->transfers().DownLoad_Url(QStringLiteral("command.txt")));
    EXPECT_TRUE(served.startsWith("\"No Command\",\"")) << served.toStdString();

    VisitorCommand command;
    command.operation = 4;
    command.pan = -10;
    ASSERT_TRUE(command.writeTo(onServer(QStringLiteral("command.txt"))));
    m_simulator.clearTranscript();
    m_service->Timer1_Timer();
    EXPECT_EQ(m_simulator.cameraPackets().mid(4),
              QStringList({"rx 81 01 06 02 08 08 0F 0C 09 00 00 00 00 00 FF"}));
    const auto info = SettingsRecordFile::read(onServer(QStringLiteral("caminfo.txt")));
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->size(), 10);
    EXPECT_EQ(info->at(0).value, QStringLiteral("visitor-a"));
    EXPECT_EQ(info->at(4).value, QStringLiteral("0"));
    EXPECT_EQ(info->at(7).value, QStringLiteral("-10"));
    EXPECT_EQ(m_service->display().status, QStringLiteral("File UpLoad OK"));

    m_service->Close_Form();
    EXPECT_EQ(firstRecord(onServer(QStringLiteral("command.txt"))),
              QStringList({RemoteCommand::LiveStop, RemoteCommand::LiveStopRemark}));
    EXPECT_TRUE(m_boxes.boxes.isEmpty()) << m_boxes.texts().join('\n').toStdString();
}

// The hand-over on the web host, on a fake monotonic clock: visitor B's
// command, waiting for A's conflict time-out, runs in the cycle that finds
// the time-out over, and the server's command.txt is never reset under it;
// ten fetches of B's command run it once; only B's own command, carried out,
// is reset to "No Command" after B's time-out. Command times cross midnight.
TEST_F(RemoteInternetTest, TheHandOverOnTheWebHost)
{
    startOnFakeClock();
    const QString commandFile = onServer(QStringLiteral("command.txt"));

    VisitorCommand fromA;
    fromA.operation = 4;
    fromA.pan = 2;
    fromA.time = QStringLiteral("2026/12/13 23:59:50");
    ASSERT_TRUE(fromA.writeTo(commandFile));
    EXPECT_EQ(cycle().size(), 5);
    EXPECT_EQ(serverCamInfo().value(0), QStringLiteral("visitor-a"));

    VisitorCommand fromB;
    fromB.user = QStringLiteral("visitor-b");
    fromB.operation = 11;
    fromB.pan = -3;
    fromB.tilt = 4;
    fromB.zoom = 6;
    fromB.time = QStringLiteral("2026/12/14 00:00:05");
    ASSERT_TRUE(fromB.writeTo(commandFile));
    for (int i = 0; i < 10; ++i) {
        m_now += 6000;
        EXPECT_EQ(cycle(), QStringList()) << i;
        EXPECT_EQ(firstRecord(commandFile).value(0), QStringLiteral("visitor-b")) << i;
    }
    m_now += 1;
    const QStringList packets = cycle();
    ASSERT_EQ(packets.size(), 6) << packets.join('\n').toStdString();
    EXPECT_TRUE(packets[4].startsWith(QStringLiteral("rx 81 01 06 02 ")));
    EXPECT_TRUE(packets[5].startsWith(QStringLiteral("rx 81 01 04 47 ")));
    EXPECT_EQ(m_service->ControlUser(), QStringLiteral("visitor-b"));
    EXPECT_EQ(serverCamInfo().value(0), QStringLiteral("visitor-b"));
    EXPECT_EQ(firstRecord(commandFile).value(0), QStringLiteral("visitor-b"));

    QStringList again;
    for (int i = 0; i < 10; ++i) {
        m_now += 1000;
        again += cycle();
    }
    EXPECT_EQ(again, QStringList());
    m_now += 60 * 1000;
    EXPECT_EQ(cycle(), QStringList());
    EXPECT_TRUE(m_service->NoControlUser());
    EXPECT_EQ(firstRecord(commandFile),
              QStringList({RemoteCommand::NoCommand, RemoteCommand::NoCommandRemark}));
    EXPECT_TRUE(m_boxes.boxes.isEmpty()) << m_boxes.texts().join('\n').toStdString();
}

// Nobody steers: the camera goes to the idle view and the page reads it in
// the caminfo.txt that the station uploads, by the user "station".
TEST_F(RemoteInternetTest, TheIdleViewIsPublishedForThePage)
{
    m_state.config.idleViewMinutes = 1;
    m_state.config.idleView = QStringLiteral("-5,0,2");
    startOnFakeClock();
    m_now += 60 * 1000;
    const QStringList packets = cycle();
    ASSERT_EQ(packets.size(), 2) << packets.join('\n').toStdString();
    const QStringList info = serverCamInfo();
    ASSERT_EQ(info.size(), 10);
    EXPECT_EQ(info.value(0), QStringLiteral("station"));
    EXPECT_EQ(info.mid(4, 4), QStringList({"0", "2", "0", "-5"}));
    EXPECT_EQ(firstRecord(onServer(QStringLiteral("command.txt"))).value(0),
              RemoteCommand::NoCommand);
}

// The station closes while the start's reset still waits for a slow server:
// the service does not start its cycle, and "Live Stop" is what stays.
TEST_F(RemoteInternetTest, AStopDuringTheStartComesAfterIt)
{
    FtpServerProcess slow;
    ASSERT_TRUE(startFtp(slow, QStringLiteral("0.5"))) << slow.error().toStdString();
    m_state.uploadSettings.ftp1_Addr = QStringLiteral("127.0.0.1:%1:10").arg(slow.port());
    QSignalSpy stopped(m_service.get(), &RemoteService::stopped);
    QTimer::singleShot(100, [this] { m_service->Close_Form(); });
    m_service->Init_Form();
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_FALSE(m_service->Timer1().Enabled());
    EXPECT_FALSE(m_service->isRunning());
    EXPECT_EQ(firstRecord(onServer(QStringLiteral("command.txt"))).value(0),
              QStringLiteral("Live Stop"));
}

// A web server that never answers, and one without the file: the cycle ends
// within its three bounded attempts, and nothing moves the camera.
TEST_F(RemoteInternetTest, AnUnreachableCommandFileEndsTheCycle)
{
    const QString reachable = m_state.uploadSettings.OpenURLPass;
    ASSERT_TRUE(VisitorCommand{}.writeTo(onServer(QStringLiteral("command.txt"))));
    for (const char* base : {"silent/", "no-such-directory/"}) {
        SCOPED_TRACE(base);
        m_state.uploadSettings.OpenURLPass =
            QStringLiteral("http://127.0.0.1:%1/%2").arg(m_web.port()).arg(QLatin1String(base));
        m_simulator.clearTranscript();
        QElapsedTimer clock;
        clock.start();
        m_service->Timer1_Timer();
        EXPECT_LT(clock.elapsed(), RemoteTransfers::FetchAttempts * m_inet.timeout() + 1000);
        EXPECT_EQ(m_service->display().status, QStringLiteral("File DownLoad Error"));
        EXPECT_EQ(m_simulator.cameraPackets(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(onServer(QStringLiteral("caminfo.txt"))));
    }
    // A web host out of reach is one fault, said when it starts and ends.
    EXPECT_TRUE(m_state.faults.isActive(FaultBook::Fault::RemoteFailing));
    EXPECT_EQ(m_state.faults.state(FaultBook::Fault::RemoteFailing).tries, 2);
    EXPECT_TRUE(m_state.faults.state(FaultBook::Fault::RemoteFailing)
                    .cause.startsWith(QStringLiteral("fetch of command.txt failed: HTTP 404")))
        << m_state.faults.state(FaultBook::Fault::RemoteFailing).cause.toStdString();
    m_state.uploadSettings.OpenURLPass = reachable;
    m_service->Timer1_Timer();
    EXPECT_FALSE(m_state.faults.isActive(FaultBook::Fault::RemoteFailing));
}

// The uploader is still sending when the service wants it: Start would do
// nothing and leave the last result, so the transfer counts as failed.
TEST_F(RemoteInternetTest, ABusyUploaderIsAFailedTransfer)
{
    FtpServerProcess slow;
    ASSERT_TRUE(startFtp(slow, QStringLiteral("1"))) << slow.error().toStdString();
    const QString file = m_data.filePath(QStringLiteral("caminfo.txt"));
    ASSERT_TRUE(VisitorCommand{}.writeTo(file));
    m_uploader.setURL(QStringLiteral("ftp://cam :secret@127.0.0.1:%1:10/halvex2").arg(slow.port()));
    m_uploader.setFilePath(file);
    std::optional<bool> duringTransfer;
    QTimer::singleShot(200, [&] { duringTransfer = m_service->transfers().File_UpLoad(file); });
    m_uploader.Start();
    EXPECT_EQ(m_uploader.Result(), 0);
    ASSERT_TRUE(duringTransfer.has_value());
    EXPECT_FALSE(*duringTransfer);
    EXPECT_EQ(m_service->display().status, QStringLiteral("File Send Error"));
}

} // namespace

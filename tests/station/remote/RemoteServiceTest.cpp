// The remote camera service on the LAN channel, where the command file and
// the status file stay in the data directory: visitors' commands against the
// camera simulator on a pseudo-terminal, the conflict time-out and the idle
// view on a fake monotonic clock, and what the service refuses.
#include "station/remote/RemoteService.h"

#include "base/EventLog.h"
#include "camera/Mod_EVI.h"
#include "station/core/StationState.h"
#include "station/core/TovrasendTransport.h"
#include "station/remote/Inet.h"
#include "tests/support/CommandFileWriter.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SimulatorProcess.h"
#include "uploader/control/TovrasendCore.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString NoControl = QStringLiteral("No Control User");

// A position of the model tables as it travels: "FC90" -> "0F 0C 09 00".
QString positionBytes(const QString& position)
{
    QStringList bytes;
    for (const QChar digit : position)
        bytes << QStringLiteral("0") + digit;
    return bytes.join(QLatin1Char(' '));
}

// The two transactions of a view (pan-tilt absolute, zoom direct) at the
// speed number `speed` of both axes, with the loaded model's positions.
QStringList viewPackets(int pan, int tilt, int zoom, int speed = 5)
{
    const QString bytes = Mod_EVI::Speed_Table()[speed - 1];
    return {"rx 81 01 06 02 " + bytes + " " + bytes + " " +
                positionBytes(Mod_EVI::Pan_Table()[pan + 10].position) + " " +
                positionBytes(Mod_EVI::Tilt_Table()[tilt + 10].position) + " FF",
            "rx 81 01 04 47 " + positionBytes(Mod_EVI::Zoom_Table()[zoom]) + " FF"};
}

const QStringList ResetAllInquiries = {"rx 81 09 06 12 FF", "rx 81 09 04 47 FF",
                                       "rx 81 09 04 39 FF", "rx 81 09 04 00 FF"};

class RemoteServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QDir(m_data.path()).mkpath(QStringLiteral("temp"))); }

    // Starts the simulator and the service on the LAN channel; the test runs
    // the cycles itself.
    void start(const QStringList& simulatorArguments = {}, bool windowShown = true)
    {
        m_simulator = std::make_unique<SimulatorProcess>(simulatorArguments);
        QString error;
        ASSERT_TRUE(m_simulator->start(&error)) << error.toStdString();
        m_state.IT_select = 1;
        m_state.uploadSettings.Cycle_Time1 = QStringLiteral("100");
        m_state.uploadSettings.ExcTimeOut = 60;
        m_service = std::make_unique<RemoteService>(m_data.path(), m_state, m_transport, m_inet);
        m_service->setMonotonicClock([this] { return m_now; });
        if (windowShown)
            m_service->Form_Load();
        m_service->Init_Form();
        m_service->Timer1().setEnabled(false);
        ASSERT_EQ(firstRecord(commandPath()),
                  QStringList({RemoteCommand::NoCommand, RemoteCommand::NoCommandRemark}));
    }

    QString commandPath() const { return m_data.filePath(QStringLiteral("command.txt")); }
    QString camInfoPath() const { return m_data.filePath(QStringLiteral("caminfo.txt")); }

    void send(const VisitorCommand& command) { ASSERT_TRUE(command.writeTo(commandPath())); }

    // One cycle; the packets it put on the line.
    QStringList cycle()
    {
        m_simulator->clearTranscript();
        m_service->Timer1_Timer();
        return m_simulator->cameraPackets();
    }

    // The values of caminfo.txt, by position; empty when there is none.
    QStringList camInfo() const
    {
        const auto records = SettingsRecordFile::read(camInfoPath());
        QStringList values;
        if (records) {
            for (const SettingsRecord& record : *records)
                values << record.value;
        }
        return values;
    }

    // A first visitor takes control: the camera is read, nothing is moved.
    void takeControl(const QString& user = QStringLiteral("visitor-a"))
    {
        VisitorCommand command;
        command.user = user;
        command.time = nextTime();
        send(command);
        ASSERT_EQ(cycle(), ResetAllInquiries);
        ASSERT_FALSE(m_service->NoControlUser());
        ASSERT_EQ(m_service->ControlUser(), user);
    }

    QString nextTime()
    {
        m_commandTime = m_commandTime.addSecs(7);
        return m_commandTime.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }

    QTemporaryDir m_data;
    MessageBoxRecorder m_boxes;
    StationState m_state;
    TovrasendCore m_uploader;
    TovrasendTransport m_transport{m_uploader};
    Inet m_inet;
    std::unique_ptr<SimulatorProcess> m_simulator;
    std::unique_ptr<RemoteService> m_service;
    qint64 m_now = 1000;
    QDateTime m_commandTime{QDate(2026, 12, 13), QTime(23, 59, 0)};
};

// Each operation code on a camera whose visitor already holds control: the
// packets on the line and the counters and flags of caminfo.txt (records 5,
// 6..10: receive state, zoom, tilt, pan, AE, power). The rows run in order
// on one camera.
TEST_F(RemoteServiceTest, EachOperationSendsItsPacketsAndReportsTheCamera)
{
    start();
    takeControl();
    Mod_EVI::Load_CamTables(Mod_EVI::ModelD30);
    const QString tiltUp3 = positionBytes(
        Mod_EVI::Tilt_Table()[*Mod_EVI::Find_StepRow(Mod_EVI::Tilt_Table(), 3)].position);
    const QString zoom4 = positionBytes(Mod_EVI::Zoom_Table()[4]);
    struct Case
    {
        const char* name;
        std::function<void(VisitorCommand&)> change;
        QStringList packets;
        QStringList reported; // receive state, zoom, tilt, pan, AE, power
    };
    const Case cases[] = {
        {"1 none", [](VisitorCommand& c) { c.operation = 1; }, {}, {"0", "0", "0", "0", "1", "1"}},
        {"4 pan to -10",
         [](VisitorCommand& c) {
             c.operation = 4;
             c.pan = -10;
         },
         {"rx 81 01 06 02 08 08 0F 0C 09 00 00 00 00 00 FF"},
         {"0", "0", "0", "-10", "1", "1"}},
        {"5 tilt to +3, pan speed 14, tilt speed 1",
         [](VisitorCommand& c) {
             c.operation = 5;
             c.tilt = 3;
             c.panSpeed = 14;
             c.tiltSpeed = 1;
         },
         {"rx 81 01 06 02 " + Mod_EVI::Speed_Table()[13] + " " + Mod_EVI::Speed_Table()[0] +
          " 0F 0C 09 00 " + tiltUp3 + " FF"},
         {"0", "0", "3", "-10", "1", "1"}},
        {"3 zoom to 4",
         [](VisitorCommand& c) {
             c.operation = 3;
             c.zoom = 4;
         },
         {"rx 81 01 04 47 " + zoom4 + " FF"},
         {"0", "4", "3", "-10", "1", "1"}},
        {"11 view: pan -4, tilt +2, zoom 4 in two transactions",
         [](VisitorCommand& c) {
             c.operation = 11;
             c.pan = -4;
             c.tilt = 2;
             c.zoom = 4;
         },
         viewPackets(-4, 2, 4),
         {"0", "4", "2", "-4", "1", "1"}},
        {"2 home",
         [](VisitorCommand& c) { c.operation = 2; },
         {"rx 81 01 06 04 FF"},
         {"0", "4", "0", "0", "1", "1"}},
        {"7 brightness up switches AE off first",
         [](VisitorCommand& c) { c.operation = 7; },
         {"rx 81 01 04 39 0D FF", "rx 81 01 04 0D 02 FF"},
         {"0", "4", "0", "0", "0", "1"}},
        {"8 brightness down",
         [](VisitorCommand& c) { c.operation = 8; },
         {"rx 81 01 04 0D 03 FF"},
         {"0", "4", "0", "0", "0", "1"}},
        {"6 AE on",
         [](VisitorCommand& c) {
             c.operation = 6;
             c.ae = 1;
         },
         {"rx 81 01 04 39 00 FF"},
         {"0", "4", "0", "0", "1", "1"}},
        {"9 reset",
         [](VisitorCommand& c) { c.operation = 9; },
         {"rx 81 01 06 04 FF", "rx 81 01 06 05 FF", "rx 81 01 04 47 00 00 00 00 FF",
          "rx 81 01 04 39 00 FF"},
         {"0", "0", "0", "0", "1", "1"}},
        {"10 re-initialise reads the camera",
         [](VisitorCommand& c) { c.operation = 10; },
         ResetAllInquiries,
         {"0", "0", "0", "0", "1", "1"}},
        {"0 power off",
         [](VisitorCommand& c) {
             c.operation = 0;
             c.power = 0;
         },
         {"rx 81 01 04 00 03 FF"},
         {"0", "0", "0", "0", "1", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VisitorCommand command;
        command.time = nextTime();
        c.change(command);
        send(command);
        EXPECT_EQ(cycle(), c.packets);
        const QStringList info = camInfo();
        ASSERT_EQ(info.size(), 10);
        EXPECT_EQ(info.mid(0, 4), QStringList({"visitor-a", command.time, "Sony EVI-D30", "1"}));
        EXPECT_EQ(info.mid(4), c.reported);
        EXPECT_NE(m_service->display().status, QStringLiteral("Receive data error."));
    }
    EXPECT_TRUE(m_boxes.boxes.isEmpty());
}

TEST_F(RemoteServiceTest, NoCommandNeverMovesTheCamera)
{
    start();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cycle(), QStringList());
    EXPECT_TRUE(m_service->NoControlUser());
    EXPECT_EQ(m_service->display().status, NoControl);
    EXPECT_FALSE(QFileInfo::exists(camInfoPath()));
}

// Ten cycles find the same command; also when the status file cannot be
// written at first, the camera moves once and only the status is retried.
TEST_F(RemoteServiceTest, ACommandRunsOnce)
{
    start();
    takeControl();
    VisitorCommand command;
    command.operation = 4;
    command.pan = 2;
    command.time = nextTime();
    send(command);
    // A directory in the file's place: the status file cannot be replaced.
    QFile::remove(camInfoPath());
    ASSERT_TRUE(QDir(m_data.path()).mkdir(QStringLiteral("caminfo.txt")));
    EXPECT_EQ(cycle().size(), 1);
    EXPECT_EQ(cycle(), QStringList());
    ASSERT_TRUE(QDir(camInfoPath()).removeRecursively());
    QStringList packets;
    for (int i = 0; i < 10; ++i)
        packets += cycle();
    EXPECT_EQ(packets, QStringList());
    EXPECT_EQ(camInfo().mid(4), QStringList({"0", "0", "0", "2", "1", "1"}));
    QFile::remove(camInfoPath());
    cycle();
    EXPECT_FALSE(QFileInfo::exists(camInfoPath()));
}

// Visitor B's command sits in the file all along while A holds control; in
// the first cycle after A's last command is older than the conflict
// time-out, B takes control and the command runs, starting from what the
// camera reports. The file is never reset in between, so B's page never sees
// its command undone.
TEST_F(RemoteServiceTest, ASecondVisitorTakesControlInTheCycleOfTheTimeOut)
{
    start();
    takeControl(QStringLiteral("visitor-a"));
    VisitorCommand fromB;
    fromB.user = QStringLiteral("visitor-b");
    fromB.operation = 4;
    fromB.pan = 5;
    fromB.time = nextTime();
    send(fromB);
    for (int second = 0; second <= 60; second += 10) {
        m_now = 1000 + second * 1000;
        EXPECT_EQ(cycle(), QStringList()) << second;
        EXPECT_EQ(m_service->ControlUser(), QStringLiteral("visitor-a"));
        EXPECT_EQ(firstRecord(commandPath()).value(0), QStringLiteral("visitor-b"));
    }
    m_now = 1000 + 60 * 1000 + 1;
    EXPECT_EQ(cycle(),
              ResetAllInquiries + QStringList{"rx 81 01 06 02 08 08 " +
                                              positionBytes(Mod_EVI::Pan_Table()[15].position) +
                                              " 00 00 00 00 FF"});
    EXPECT_FALSE(m_service->NoControlUser());
    EXPECT_EQ(m_service->ControlUser(), QStringLiteral("visitor-b"));
    EXPECT_EQ(camInfo().mid(0, 2), QStringList({"visitor-b", fromB.time}));
    EXPECT_EQ(firstRecord(commandPath()).value(0), QStringLiteral("visitor-b"));
    // B's time runs from B's command: A's late commands wait for it.
    VisitorCommand fromA;
    fromA.operation = 2;
    fromA.time = nextTime();
    send(fromA);
    m_now += 60 * 1000;
    EXPECT_EQ(cycle(), QStringList());
    m_now += 1;
    EXPECT_EQ(cycle(), ResetAllInquiries + QStringList{"rx 81 01 06 04 FF"});
    EXPECT_EQ(m_service->ControlUser(), QStringLiteral("visitor-a"));
}

// After the time-out the file is reset to "No Command" only when this
// cycle found in it the holder's own command, carried out; whatever else it
// holds has not been judged and stays as it is, byte for byte.
TEST_F(RemoteServiceTest, TheTimeOutResetReplacesOnlyTheHoldersCommand)
{
    start();
    takeControl(QStringLiteral("visitor-a"));
    VisitorCommand carriedOut;
    carriedOut.operation = 4;
    carriedOut.pan = 2;
    carriedOut.time = nextTime();
    send(carriedOut);
    ASSERT_EQ(cycle().size(), 1);
    m_now += 60 * 1000 + 1;
    VisitorCommand refused = carriedOut;
    refused.time = nextTime();
    refused.zoom = 12;
    refused.operation = 3;
    VisitorCommand later = carriedOut;
    later.time = nextTime();
    const struct
    {
        const char* name;
        QByteArray bytes;
    } kept[] = {
        {"the holder's command refused as out of range", refused.bytes()},
        {"the holder's command cut after five records",
         later.bytes().split('\n').mid(0, 5).join('\n') + '\n'},
        {"a text that is no command file", QByteArray("<html>503</html>\r\n")},
    };
    for (const auto& c : kept) {
        SCOPED_TRACE(c.name);
        QFile file(commandPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(cycle(), QStringList());
        QFile after(commandPath());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), c.bytes);
        EXPECT_FALSE(m_service->NoControlUser());
    }
    send(carriedOut);
    EXPECT_EQ(cycle(), QStringList());
    EXPECT_TRUE(m_service->NoControlUser());
    EXPECT_EQ(firstRecord(commandPath()),
              QStringList({RemoteCommand::NoCommand, RemoteCommand::NoCommandRemark}));
}

// A holder who sends nothing new loses control after the time-out, and the
// file then reads "No Command". The clock is monotonic: a command just
// before midnight is released like any other.
TEST_F(RemoteServiceTest, AHolderWhoLeftIsReleased)
{
    start();
    takeControl();
    m_now += 60 * 1000;
    cycle();
    EXPECT_FALSE(m_service->NoControlUser());
    m_now += 1;
    cycle();
    EXPECT_TRUE(m_service->NoControlUser());
    EXPECT_EQ(firstRecord(commandPath()),
              QStringList({RemoteCommand::NoCommand, RemoteCommand::NoCommandRemark}));
}

TEST_F(RemoteServiceTest, AnotherModelStartsFromTheCamera)
{
    start({"--model", "G20"});
    takeControl();
    VisitorCommand command;
    command.model = Mod_EVI::ModelG20;
    command.operation = 3;
    command.zoom = 10;
    command.time = nextTime();
    send(command);
    EXPECT_EQ(cycle(), ResetAllInquiries + QStringList{"rx 81 01 04 47 04 00 00 00 FF"});
    EXPECT_EQ(m_state.camera.Camera_type, Mod_EVI::ModelG20);
    EXPECT_EQ(m_service->display().modelEntry, 1);
    EXPECT_EQ(m_service->display().zoomRange, (Mod_EVI::CamRange{0, 10}));
}

// With the camera powered off it refuses the pan: the pan step stays where
// it was, on the window and in the status file, which reports the failure.
TEST_F(RemoteServiceTest, ARefusedPanIsUndone)
{
    start();
    takeControl();
    VisitorCommand command;
    command.operation = 4;
    command.pan = 3;
    command.time = nextTime();
    send(command);
    cycle();
    command.operation = 0;
    command.power = 0;
    command.time = nextTime();
    send(command);
    cycle();
    command.operation = 4;
    command.pan = -6;
    command.time = nextTime();
    send(command);
    EXPECT_EQ(cycle().size(), 1);
    EXPECT_EQ(m_state.camera.Right_count, 3);
    EXPECT_EQ(m_service->display().panLabel, QStringLiteral("+3"));
    EXPECT_EQ(m_service->display().status, QStringLiteral("Receive data error."));
    EXPECT_EQ(camInfo().value(4), QStringLiteral("1"));
    EXPECT_EQ(camInfo().value(7), QStringLiteral("3"));
}

// A camera that is off refuses the view's pan-tilt transaction: the zoom is
// not sent, all three steps stay where they were, and caminfo.txt says so.
TEST_F(RemoteServiceTest, ARefusedViewIsUndone)
{
    start();
    takeControl();
    VisitorCommand command;
    command.operation = 11;
    command.pan = 3;
    command.tilt = -2;
    command.zoom = 6;
    command.time = nextTime();
    send(command);
    EXPECT_EQ(cycle(), viewPackets(3, -2, 6));
    command.operation = 0;
    command.power = 0;
    command.time = nextTime();
    send(command);
    cycle();
    command.operation = 11;
    command.pan = -7;
    command.tilt = 8;
    command.zoom = 1;
    command.time = nextTime();
    send(command);
    EXPECT_EQ(cycle(), viewPackets(-7, 8, 1).mid(0, 1));
    EXPECT_EQ(m_state.camera.Right_count, 3);
    EXPECT_EQ(m_state.camera.Up_count, -2);
    EXPECT_EQ(m_state.camera.Wide_count, 6);
    EXPECT_EQ(m_service->display().panLabel, QStringLiteral("+3"));
    EXPECT_EQ(m_service->display().tiltLabel, QStringLiteral("-2"));
    EXPECT_EQ(m_service->display().zoomLabel, QStringLiteral("6"));
    EXPECT_EQ(m_service->display().status, QStringLiteral("Receive data error."));
    EXPECT_EQ(camInfo().mid(4), QStringList({"1", "6", "-2", "3", "1", "0"}));
}

// Nobody steers for the idle time: the camera goes to the idle view once,
// in one pan-tilt and one zoom transaction; caminfo.txt names the station.
// With no window ever shown and no visitor yet, the camera is the first
// model at the first address and speed. The next visitor's command starts
// the idle time again.
TEST_F(RemoteServiceTest, TheCameraGoesBackToItsIdleViewOnce)
{
    QStringList log;
    const EventLog::Sink previous = EventLog::setSink([&log](const QString& line) { log << line; });
    m_state.config.idleViewMinutes = 2;
    m_state.config.idleView = QStringLiteral("3,-2,5");
    start({}, false);
    m_now += 2 * 60 * 1000 - 1;
    EXPECT_EQ(cycle(), QStringList());
    m_now += 1;
    const QStringList idlePackets = cycle();
    EXPECT_EQ(m_state.camera.Camera_type, Mod_EVI::ModelD30);
    EXPECT_EQ(idlePackets, viewPackets(3, -2, 5, 1));
    const QStringList info = camInfo();
    ASSERT_EQ(info.size(), 10);
    EXPECT_EQ(info.value(0), QStringLiteral("station"));
    EXPECT_TRUE(RemoteCommand::parseTime(info.value(1)).has_value()) << info.value(1).toStdString();
    EXPECT_EQ(info.value(3), QStringLiteral("1"));
    EXPECT_EQ(info.mid(4, 4), QStringList({"0", "5", "-2", "3"}));
    EXPECT_EQ(log.filter(QStringLiteral("idle view 3,-2,5")).size(), 1)
        << log.join('\n').toStdString();
    QStringList packets;
    for (int day = 0; day < 10; ++day) {
        m_now += 24 * 3600 * 1000LL;
        packets += cycle();
    }
    EXPECT_EQ(packets, QStringList());

    takeControl();
    m_now += 2 * 60 * 1000 - 1;
    EXPECT_EQ(cycle(), QStringList());
    EXPECT_TRUE(m_service->NoControlUser());
    m_now += 1;
    EXPECT_EQ(cycle(), viewPackets(3, -2, 5));
    EXPECT_EQ(camInfo().value(0), QStringLiteral("station"));
    EXPECT_EQ(log.filter(QStringLiteral("idle view")).size(), 2);
    EventLog::setSink(previous);
}

// The idle view waits for the visitors: commands that keep coming, and a
// command waiting in the file for the holder's time to end, keep it away,
// and the waiting command runs in the cycle that may take it.
TEST_F(RemoteServiceTest, TheIdleViewNeverDelaysAVisitor)
{
    m_state.config.idleViewMinutes = 1;
    start();
    takeControl();
    for (int step = 1; step <= 6; ++step) {
        m_now += 50 * 1000;
        VisitorCommand command;
        command.operation = 4;
        command.pan = step;
        command.time = nextTime();
        send(command);
        EXPECT_EQ(cycle().size(), 1) << step;
    }
    m_state.uploadSettings.ExcTimeOut = 600;
    VisitorCommand fromB;
    fromB.user = QStringLiteral("visitor-b");
    fromB.operation = 3;
    fromB.zoom = 8;
    fromB.time = nextTime();
    send(fromB);
    m_now += 5 * 60 * 1000;
    EXPECT_EQ(cycle(), QStringList());
    m_now += 5 * 60 * 1000 + 1;
    EXPECT_EQ(cycle(),
              ResetAllInquiries +
                  QStringList{"rx 81 01 04 47 " + positionBytes(Mod_EVI::Zoom_Table()[8]) + " FF"});
    EXPECT_EQ(camInfo().value(0), QStringLiteral("visitor-b"));
}

// Off (0 minutes) or a view that is not three steps in range: the camera
// never moves by itself; a bad view is said once in the log.
TEST_F(RemoteServiceTest, NoIdleViewWhenOffOrMalformed)
{
    QStringList log;
    const EventLog::Sink previous = EventLog::setSink([&log](const QString& line) { log << line; });
    const struct
    {
        const char* name;
        int minutes;
        const char* view;
        int logged;
    } cases[] = {
        {"off", 0, "3,3,3", 0},
        {"pan 11", 5, "11,0,0", 1},
        {"two steps", 5, "1,2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        m_state.config.idleViewMinutes = c.minutes;
        m_state.config.idleView = QString::fromUtf8(c.view);
        start();
        QStringList packets;
        for (int day = 0; day < 3; ++day) {
            m_now += 24 * 3600 * 1000LL;
            packets += cycle();
        }
        EXPECT_EQ(packets, QStringList());
        EXPECT_FALSE(QFileInfo::exists(camInfoPath()));
        EXPECT_EQ(log.filter(QStringLiteral("idle_view")).size(), c.logged)
            << log.join('\n').toStdString();
    }
    EventLog::setSink(previous);
}

// Values out of range never reach the camera or a table; each refusal is
// logged once, naming the record.
TEST_F(RemoteServiceTest, RefusesValuesOutOfRange)
{
    QStringList log;
    const EventLog::Sink previous = EventLog::setSink([&log](const QString& line) { log << line; });
    start();
    takeControl();
    const struct
    {
        const char* name;
        std::function<void(VisitorCommand&)> change;
        const char* logged;
    } cases[] = {
        {"zoom 15",
         [](VisitorCommand& c) {
             c.operation = 3;
             c.zoom = 15;
         },
         "record 8 (zoom step) 15"},
        {"address 9", [](VisitorCommand& c) { c.address = 9; }, "record 5 (camera address) 9"},
        {"speed 0", [](VisitorCommand& c) { c.panSpeed = 0; }, "record 7 (pan speed) 0"},
        {"operation 12", [](VisitorCommand& c) { c.operation = 12; }, "record 3 (operation) 12"},
        {"view with tilt 11",
         [](VisitorCommand& c) {
             c.operation = 11;
             c.tilt = 11;
         },
         "record 9 (tilt step) 11"},
        {"time", [](VisitorCommand& c) { c.time = QStringLiteral("yesterday"); },
         "record 2 (command time) yesterday"},
    };
    QFile::remove(camInfoPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        VisitorCommand command;
        command.time = nextTime();
        c.change(command);
        send(command);
        EXPECT_EQ(cycle(), QStringList());
        EXPECT_EQ(cycle(), QStringList());
        EXPECT_EQ(log.filter(QString::fromUtf8(c.logged)).size(), 1)
            << log.join('\n').toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(camInfoPath()));
    EXPECT_EQ(m_state.camera.Camera_Addr, 1);
    EventLog::setSink(previous);
}

TEST_F(RemoteServiceTest, RefusesUserIdsThatWouldBreakTheStatusFile)
{
    start();
    for (const QString& user : {QString(65, QLatin1Char('u')), QStringLiteral("a\"b")}) {
        VisitorCommand command;
        command.user = user;
        command.time = nextTime();
        send(command);
        EXPECT_EQ(cycle(), QStringList());
        EXPECT_TRUE(m_service->NoControlUser());
    }
    EXPECT_FALSE(QFileInfo::exists(camInfoPath()));
}

// No camera on the line: the status says so every period, no box waits for
// a click, and the visitor's status file reports the failure.
TEST_F(RemoteServiceTest, AMissingPortIsReportedWithoutABox)
{
    start();
    ASSERT_TRUE(mapComPort(1, m_data.filePath(QStringLiteral("no-such-tty"))));
    VisitorCommand command;
    command.time = nextTime();
    send(command);
    for (int i = 0; i < 3; ++i)
        m_service->Timer1_Timer();
    EXPECT_TRUE(m_boxes.boxes.isEmpty()) << m_boxes.texts().join('\n').toStdString();
    EXPECT_EQ(m_service->display().status, QStringLiteral("Receive data error."));
    EXPECT_EQ(camInfo().value(4), QStringLiteral("1"));
}

// The stop comes while the camera has not yet completed a pan: the cycle
// ends, writes its status file, and "Live Stop" is the last file written.
TEST_F(RemoteServiceTest, AStopDuringACycleComesAfterIt)
{
    start({"--completion-ms", "600"});
    takeControl();
    VisitorCommand command;
    command.operation = 4;
    command.pan = 7;
    command.time = nextTime();
    send(command);
    QSignalSpy stopped(m_service.get(), &RemoteService::stopped);
    bool stoppedDuringCycle = false;
    QTimer::singleShot(200, [&] {
        stoppedDuringCycle = m_service->isBusy();
        m_service->Close_Form();
        EXPECT_TRUE(m_service->isStopping());
        EXPECT_EQ(stopped.count(), 0);
    });
    m_service->Timer1_Timer();
    EXPECT_TRUE(stoppedDuringCycle);
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_FALSE(m_service->isRunning());
    EXPECT_EQ(camInfo().value(7), QStringLiteral("7"));
    EXPECT_EQ(firstRecord(commandPath()),
              QStringList({RemoteCommand::LiveStop, RemoteCommand::LiveStopRemark}));
    EXPECT_FALSE(m_service->Timer1().Enabled());
}

} // namespace

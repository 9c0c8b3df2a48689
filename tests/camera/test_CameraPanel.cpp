// The manual camera panel without its window, against the camera simulator:
// what each action puts on the line and what the panel then shows, when the
// camera accepts and when it refuses.
#include "camera/CameraPanel.h"
#include "camera/CameraState.h"
#include "serial/Varro6MessageBox.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SimulatorProcess.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {

// m_camera is declared before m_panel, so it is constructed before the panel that is given it and
// destroyed after it.
class CameraPanelTest : public ::testing::Test
{
protected:
    // Form_Load and Init_Form run in this order once the simulator is up; clearing the transcript
    // afterwards keeps the packets Init_Form sent out of the next sent(). A failed ASSERT here
    // leaves only this helper, not the calling test.
    void open(const QStringList& simulatorArguments = {})
    {
        m_simulator = std::make_unique<SimulatorProcess>(simulatorArguments);
        QString error;
        ASSERT_TRUE(m_simulator->start(&error)) << error.toStdString();
        m_panel.Form_Load();
        m_panel.Init_Form();
        ASSERT_TRUE(m_boxes.boxes.isEmpty());
        m_simulator->clearTranscript();
    }

    // Each call returns only the packets since the previous call, because it clears the transcript
    // it read.
    QStringList sent()
    {
        const QStringList packets = m_simulator->cameraPackets();
        m_simulator->clearTranscript();
        return packets;
    }

    MessageBoxRecorder m_boxes;
    // Records the boxes raised through the serial hook; the tests check only m_boxes.
    MessageBoxRecorder m_serialBoxes{Varro6MessageBox::hook()};
    CameraState m_camera;
    CameraPanel m_panel{m_camera};
    std::unique_ptr<SimulatorProcess> m_simulator;
};

TEST_F(CameraPanelTest, ActionsSendTheirPacketsAndShowTheCamera)
{
    // One action with the exact packets it must send, in order, and a check of the display
    // afterwards.
    struct Case
    {
        const char* name;
        std::function<void(CameraPanel&)> action;
        QStringList packets;
        std::function<bool(const CameraPanel::Display&)> shown;
    };
    // The cases run in order on one camera, each from the state the previous left: zoom is already
    // at 10, so a further step sends nothing; brighter needs the bright mode set just before and
    // moves the bar from 7 to 8; reset then brings it back to 7.
    const Case cases[] = {
        {"pan step right",
         [](CameraPanel& p) { p.stepPan(+1); },
         {"rx 81 01 06 02 08 08 00 00 05 08 00 00 00 00 FF"},
         [](const CameraPanel::Display& d) { return d.panBar == 1 && d.panLabel == "+1"; }},
        {"tilt step up",
         [](CameraPanel& p) { p.stepTilt(+1); },
         {"rx 81 01 06 02 08 08 00 00 05 08 00 00 01 0E FF"},
         [](const CameraPanel::Display& d) { return d.tiltBar == 1 && d.tiltLabel == "+1"; }},
        {"zoom let go at 10",
         [](CameraPanel& p) { p.changeZoom(10); },
         {"rx 81 01 04 47 00 03 0F 0F FF"},
         [](const CameraPanel::Display& d) { return d.zoomBar == 10 && d.zoomLabel == "10"; }},
        {"zoom step beyond tele sends nothing",
         [](CameraPanel& p) { p.stepZoom(+1); },
         {},
         [](const CameraPanel::Display& d) { return d.zoomBar == 10; }},
        {"bright mode enables the brightness steps",
         [](CameraPanel& p) { p.setAutoExposure(false); },
         {"rx 81 01 04 39 0D FF"},
         [](const CameraPanel::Display& d) { return !d.aeChecked && d.brightEnabled; }},
        {"brighter",
         [](CameraPanel& p) { p.brighter(); },
         {"rx 81 01 04 0D 02 FF"},
         [](const CameraPanel::Display& d) { return d.brightBar == 8; }},
        {"reset: home, AE back on, reset, zoom to wide",
         [](CameraPanel& p) { p.reset(); },
         {"rx 81 01 06 04 FF", "rx 81 01 04 39 00 FF", "rx 81 01 06 05 FF",
          "rx 81 01 04 47 00 00 00 00 FF"},
         [](const CameraPanel::Display& d) {
             return d.panBar == 0 && d.tiltBar == 0 && d.zoomBar == 0 && d.aeChecked &&
                    !d.brightEnabled && d.brightBar == 7;
         }},
        {"power off",
         [](CameraPanel& p) { p.setPower(false); },
         {"rx 81 01 04 00 03 FF"},
         [](const CameraPanel::Display& d) { return !d.powerOn; }},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy for each case counts only the statuses of this action.
        QSignalSpy status(&m_panel, &CameraPanel::statusShown);
        c.action(m_panel);
        EXPECT_EQ(sent(), c.packets);
        EXPECT_TRUE(c.shown(m_panel.display()));
        // One status per packet, so the zoom step that sends nothing must show none.
        EXPECT_EQ(status.size(), c.packets.size());
        if (!status.isEmpty()) {
            EXPECT_EQ(status.last()[0].toString(), "Receive data OK.");
        }
        // Every transaction has ended by the time the action returns.
        EXPECT_FALSE(m_panel.isWaiting());
    }
    EXPECT_TRUE(m_boxes.boxes.isEmpty());
}

// The camera is off and refuses: every control goes back to what the camera
// has, and home leaves the bars where they were.
TEST_F(CameraPanelTest, RefusedActionsPutTheirControlsBack)
{
    open();
    m_panel.changePan(4);
    m_panel.changeZoom(3);
    m_panel.setPower(false);
    // Clears the setup packets so each refused action below is counted alone.
    sent();
    QSignalSpy waiting(&m_panel, &CameraPanel::waitingChanged);
    const CameraPanel::Display before = m_panel.display();
    for (const auto& [name, action] :
         std::initializer_list<std::pair<const char*, std::function<void(CameraPanel&)>>>{
             {"pan", [](CameraPanel& p) { p.stepPan(-1); }},
             {"tilt", [](CameraPanel& p) { p.changeTilt(-7); }},
             {"zoom", [](CameraPanel& p) { p.stepZoom(+1); }},
             {"AE", [](CameraPanel& p) { p.setAutoExposure(false); }},
             {"home", [](CameraPanel& p) { p.home(); }}}) {
        SCOPED_TRACE(name);
        action(m_panel);
        // A refused action still sends its one packet.
        EXPECT_EQ(sent().size(), 1);
        const CameraPanel::Display& shown = m_panel.display();
        EXPECT_EQ(shown.panBar, before.panBar);
        // The label keeps the +4 that changePan(4) set while the camera was on.
        EXPECT_EQ(shown.panLabel, QStringLiteral("+4"));
        EXPECT_EQ(shown.tiltBar, before.tiltBar);
        EXPECT_EQ(shown.zoomBar, 3);
        EXPECT_TRUE(shown.aeChecked);
        // The shared pan count stays 4 through the refused pan step and the refused home.
        EXPECT_EQ(m_camera.Right_count, 4);
    }
    // Each transaction waited once, and the panel no longer waits.
    EXPECT_EQ(waiting.size(), 10);
    EXPECT_FALSE(m_panel.isWaiting());
}

// The remote service chose another camera while the panel was hidden: the
// next showing takes it over without a command and reads that camera.
TEST_F(CameraPanelTest, ShowingTakesOverTheSharedState)
{
    // Built by hand rather than with open(), because the shared state must change between
    // Form_Load and Init_Form.
    m_simulator =
        std::make_unique<SimulatorProcess>(QStringList{"--model", "G20", "--address", "4"});
    QString error;
    ASSERT_TRUE(m_simulator->start(&error)) << error.toStdString();
    m_panel.Form_Load();
    m_camera.Camera_type = Mod_EVI::ModelG20;
    m_camera.Camera_Addr = 4;
    // The state as the remote service left it: another model, address 4 and a pan count of -3.
    m_camera.Right_count = -3;
    m_panel.Init_Form();
    // Only the four inquiries, with the header byte for address 4, and no command.
    EXPECT_EQ(sent(), QStringList({"rx 84 09 06 12 FF", "rx 84 09 04 47 FF", "rx 84 09 04 39 FF",
                                   "rx 84 09 04 00 FF"}));
    EXPECT_EQ(m_panel.display().modelEntry, 1);
    // Address 4 shows as address entry 3.
    EXPECT_EQ(m_panel.display().addressEntry, 3);
    // The simulator's camera stands at home.
    EXPECT_EQ(m_panel.display().panBar, 0);
    EXPECT_TRUE(m_boxes.boxes.isEmpty());
}

TEST_F(CameraPanelTest, NoCameraIsReportedOnce)
{
    // With --drop the simulator gives Init_Form's inquiries no usable answer, which ends in the
    // receive error checked below.
    m_simulator = std::make_unique<SimulatorProcess>(QStringList{"--drop"});
    QString error;
    ASSERT_TRUE(m_simulator->start(&error)) << error.toStdString();
    m_panel.Form_Load();
    // Unlike open(), the spy starts before Init_Form so its statuses are counted.
    QSignalSpy status(&m_panel, &CameraPanel::statusShown);
    m_panel.Init_Form();
    // A single box and a single status, however many inquiries failed.
    EXPECT_EQ(m_boxes.texts(), QStringList{QStringLiteral("カメラの情報を取得できませんでした")});
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0][0].toString(), "Receive data error.");
    EXPECT_FALSE(m_panel.isWaiting());
}

} // namespace

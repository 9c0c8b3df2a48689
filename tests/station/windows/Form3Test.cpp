// The manual camera panel against the camera simulator on a pseudo-terminal:
// what each control puts on the line, and what it shows when the camera
// refuses or is not there.
#include "station/windows/Form3.h"

#include "base/ui/OnOffSwitch.h"
#include "base/ui/RangeBar.h"
#include "camera/CameraState.h"
#include "camera/Mod_EVI.h"
#include "station/windows/CamLinkView.h"
#include "station/windows/frmCapTest.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestStation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

class Form3Test : public ::testing::Test
{
protected:
    // Starts the simulator, opens the panel on the model and address given
    // and reads the camera, as the camera button does.
    void open(const QStringList& simulatorArguments = {}, int modelEntry = 0, int addressEntry = 0)
    {
        // Replacing the pointer destroys any simulator from an earlier call, so the case table
        // below can call open once per case on the same fixture.
        m_simulator = std::make_unique<SimulatorProcess>(simulatorArguments);
        QString error;
        // An ASSERT inside this void helper returns only from open, not from the calling test.
        ASSERT_TRUE(m_simulator->start(&error)) << error.toStdString();
        m_panel.show();
        // Setting each combo index and then calling its click handler by hand does what the
        // operator's choice would do: model first, then address, and only then does Init_Form read
        // the camera.
        m_panel.Combo1->setCurrentIndex(modelEntry);
        m_panel.Combo1_Click();
        m_panel.Combo4->setCurrentIndex(addressEntry);
        m_panel.Combo4_Click();
        m_panel.Init_Form();
        // Every later check relies on this first read having succeeded, as shown by the panel's
        // status label.
        ASSERT_EQ(m_panel.linkView->LblStatus->text(), QStringLiteral("Receive data OK."));
        // Clearing the boxes and the transcript here means each test sees only what its own action
        // caused, not the inquiries made by Init_Form.
        m_boxes.boxes.clear();
        m_simulator->clearTranscript();
    }

    // The packets the simulator received from the panel, one "rx" line per packet, in the order
    // they arrived.
    QStringList sent() { return m_simulator->cameraPackets(); }

    // Members are built in declaration order, so the recorder is already catching boxes when the
    // panel is built, and m_camera exists before m_panel is constructed over it.
    MessageBoxRecorder m_boxes;
    CameraState m_camera;
    Form3 m_panel{m_camera};
    std::unique_ptr<SimulatorProcess> m_simulator;
};

TEST_F(Form3Test, EachControlSendsItsPacket)
{
    // Each case gives the simulator's arguments, the model and address combo entries to pick, one
    // action on the panel and the exact packets it must send; an empty packet list means nothing
    // may be sent.
    struct Case
    {
        const char* name;
        QStringList simulator;
        int modelEntry;
        int addressEntry;
        std::function<void(Form3&)> action;
        QStringList packets;
    };
    const Case cases[] = {
        {"pan bar released at -10, speed entry 5",
         {},
         0,
         0,
         [](Form3& p) { p.HScroll2->setValue(-10); },
         {"rx 81 01 06 02 08 08 0F 0C 09 00 00 00 00 00 FF"}},
        {"tilt bar released at step -10 on the G20, speed entry 5 chosen again",
         {"--model", "G20"},
         1,
         0,
         [](Form3& p) {
             // Index 4 is the fifth entry, the "speed entry 5" of the case name.
             p.Combo3->setCurrentIndex(4);
             p.Combo3_Click();
             // The tilt bar runs opposite to the step it shows: a value of 10 is step -10, just as
             // Command7 below moves the bar to -1 while the label reads +1.
             p.VScroll1->setValue(10);
         },
         {"rx 81 01 06 02 27 27 00 00 00 00 0E 01 09 03 FF"}},
        {"zoom to tele",
         {},
         0,
         0,
         [](Form3& p) { p.HScroll1->setValue(10); },
         {"rx 81 01 04 47 00 03 0F 0F FF"}},
        {"zoom to tele on the G20 at address 3",
         {"--model", "G20", "--address", "3"},
         1,
         2,
         [](Form3& p) { p.HScroll1->setValue(10); },
         {"rx 83 01 04 47 04 00 00 00 FF"}},
        {"AE off, then on",
         {},
         0,
         0,
         [](Form3& p) {
             // Two clicks switch AE off and back on, and each click sends one packet.
             p.Check1->click();
             p.Check1->click();
         },
         {"rx 81 01 04 39 0D FF", "rx 81 01 04 39 00 FF"}},
        {"brightness up and down in bright mode",
         {},
         0,
         0,
         [](Form3& p) {
             // AE must be off first, because only then are the brightness buttons enabled;
             // Command12 steps up and Command11 steps down.
             p.Check1->click();
             p.Command12->click();
             p.Command11->click();
         },
         {"rx 81 01 04 39 0D FF", "rx 81 01 04 0D 02 FF", "rx 81 01 04 0D 03 FF"}},
        {"power off", {}, 0, 0, [](Form3& p) { p.OnOffSw->click(); }, {"rx 81 01 04 00 03 FF"}},
        {"home", {}, 0, 0, [](Form3& p) { p.CmdHome->click(); }, {"rx 81 01 06 04 FF"}},
        {"reset with AE off and the zoom out of wide",
         {},
         0,
         0,
         [](Form3& p) {
             // Reset is started from a state away from its defaults, with AE off and the zoom at
             // 3; after the two set-up packets, the expected list holds the four packets that
             // reset sends.
             p.Check1->click();
             p.HScroll1->setValue(3);
             p.CmdReset->click();
         },
         {"rx 81 01 04 39 0D FF", "rx 81 01 04 47 00 01 03 02 FF", "rx 81 01 06 04 FF",
          "rx 81 01 04 39 00 FF", "rx 81 01 06 05 FF", "rx 81 01 04 47 00 00 00 00 FF"}},
        {"speed entry 14 on the G20 sends nothing",
         {"--model", "G20"},
         1,
         0,
         [](Form3& p) {
             // Index 13 is entry 14.
             p.Combo3->setCurrentIndex(13);
             p.Combo3_Click();
         },
         {}},
    };
    // Each case reopens the same panel and camera state against a fresh simulator.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.simulator, c.modelEntry, c.addressEntry);
        c.action(m_panel);
        (void)QTest::qWaitFor([&] { return sent().size() >= c.packets.size(); }, 2000);
        // The wait above ends as soon as the expected number of packets has arrived, or after 2 s;
        // with an empty list it ends at once, so that case checks only what has arrived by then.
        EXPECT_EQ(sent(), c.packets) << sent().join('\n').toStdString();
        // No case may raise a message box.
        EXPECT_TRUE(m_boxes.boxes.isEmpty());
    }
}

TEST_F(Form3Test, StepButtonsMoveOneStepAndDoNothingAtTheEnds)
{
    open();
    // One tilt step moves the bar to -1, while both the label and the camera state's Up_count read
    // +1.
    m_panel.Command7->click();
    EXPECT_EQ(m_panel.VScroll1->value(), -1);
    EXPECT_EQ(m_panel.Label10->text(), QStringLiteral("+1"));
    EXPECT_EQ(m_camera.Up_count, 1);
    // The opposite step button brings the label back to ±0.
    m_panel.Command8->click();
    EXPECT_EQ(m_panel.Label10->text(), QStringLiteral("±0"));

    // The pan bar is put at 10 and the zoom at 0, and the transcript is cleared, so only the two
    // clicks below are checked.
    m_panel.HScroll2->setValue(10);
    m_panel.HScroll1->setValue(0);
    m_simulator->clearTranscript();
    // Both buttons are pressed with their bars at the end; neither may move its bar, change its
    // label or send a packet.
    m_panel.Command5->click();
    m_panel.Command10->click();
    EXPECT_EQ(m_panel.HScroll2->value(), 10);
    EXPECT_EQ(m_panel.Label9->text(), QStringLiteral("+10"));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(m_panel.Label16->text(), QStringLiteral("0"));
}

TEST_F(Form3Test, DraggingShowsTheStepAndSendsOnceOnRelease)
{
    open();
    // Holding the slider down simulates a drag: positions 3 and then 4 update the label only.
    m_panel.HScroll2->setSliderDown(true);
    m_panel.HScroll2->setSliderPosition(3);
    m_panel.HScroll2->setSliderPosition(4);
    EXPECT_EQ(m_panel.Label9->text(), QStringLiteral("+4"));
    EXPECT_TRUE(sent().isEmpty());
    // On release the value becomes 4 and exactly one packet goes out; Right_count of 4 shows that
    // the camera state took only the final position, not the 3 passed on the way.
    m_panel.HScroll2->setSliderDown(false);
    EXPECT_EQ(m_panel.HScroll2->value(), 4);
    EXPECT_EQ(sent().size(), 1);
    EXPECT_EQ(m_camera.Right_count, 4);
}

// With the camera powered off it refuses every move: the bar goes back where
// the camera still is, and nothing more is sent.
TEST_F(Form3Test, RefusedMovePutsTheBarBack)
{
    open();
    // While the camera is still on, the move to 2 is accepted, so the camera state holds
    // Right_count 2.
    m_panel.HScroll2->setValue(2);
    m_panel.OnOffSw->click();
    m_simulator->clearTranscript();
    // The one packet sent is the refused step; the panel then restores value 2 and label +2 from
    // the camera state and shows the error in its status, without any box.
    m_panel.Command5->click();
    EXPECT_EQ(m_panel.HScroll2->value(), 2);
    EXPECT_EQ(m_panel.Label9->text(), QStringLiteral("+2"));
    EXPECT_EQ(m_camera.Right_count, 2);
    EXPECT_EQ(m_panel.linkView->LblStatus->text(), QStringLiteral("Receive data error."));
    EXPECT_EQ(sent().size(), 1);
    EXPECT_TRUE(m_boxes.boxes.isEmpty());
}

TEST_F(Form3Test, BrightnessFollowsTheExposureMode)
{
    open();
    // AE starts on, and while it is on the brightness buttons are disabled.
    ASSERT_TRUE(m_panel.Check1->isChecked());
    EXPECT_FALSE(m_panel.Command11->isEnabled());
    m_panel.Check1->click();
    EXPECT_TRUE(m_panel.Command11->isEnabled());
    EXPECT_TRUE(m_panel.Command12->isEnabled());

    // At its end the bar stays, yet the command goes out.
    for (int step = m_panel.BrightBar->Value(); step < m_panel.BrightBar->Max(); ++step)
        m_panel.Command12->click();
    // The loop clicks up from the current value to the bar's maximum, which is 14.
    ASSERT_EQ(m_panel.BrightBar->Value(), 14);
    m_simulator->clearTranscript();
    // One more click at the maximum leaves the bar at 14 but still sends the up packet.
    m_panel.Command12->click();
    EXPECT_EQ(m_panel.BrightBar->Value(), 14);
    EXPECT_EQ(sent(), QStringList{"rx 81 01 04 0D 02 FF"});

    // Switching AE back on disables the buttons again and puts the bar back to 7.
    m_panel.Check1->click();
    EXPECT_FALSE(m_panel.Command12->isEnabled());
    EXPECT_EQ(m_panel.BrightBar->Value(), 7);
}

TEST_F(Form3Test, PowerSwitchShowsItsState)
{
    open();
    // The switch starts on, showing "ON" with colour 0; once switched off it shows "OFF" with
    // 0xE0E0E0.
    ASSERT_TRUE(m_panel.OnOffSw->Value());
    EXPECT_EQ(m_panel.OnOffSw->Caption(), QStringLiteral("ON"));
    EXPECT_EQ(m_panel.OnOffSw->Color(), 0u);
    m_panel.OnOffSw->click();
    EXPECT_EQ(m_panel.OnOffSw->Caption(), QStringLiteral("OFF"));
    EXPECT_EQ(m_panel.OnOffSw->Color(), 0xE0E0E0u);
}

// No camera answers: the first inquiry fails after the 1 s reply limit and the
// operator is told; the panel stays usable.
TEST_F(Form3Test, NoCameraReportsOnceAndKeepsThePanel)
{
    // No model or address is chosen here, so the panel reads with what it starts with.
    m_simulator = std::make_unique<SimulatorProcess>(QStringList{"--drop"});
    QString error;
    ASSERT_TRUE(m_simulator->start(&error)) << error.toStdString();
    m_panel.show();
    // The 2500 ms bound checks that the failed read gives up after about one reply limit, plus
    // some margin.
    QElapsedTimer clock;
    clock.start();
    m_panel.Init_Form();
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_EQ(m_panel.linkView->LblStatus->text(), QStringLiteral("Receive data error."));
    // Exactly one box, a warning; the ASSERT guards the index [0] on the next line.
    ASSERT_EQ(m_boxes.texts(), QStringList{QStringLiteral("カメラの情報を取得できませんでした")});
    EXPECT_EQ(m_boxes.boxes[0].icon, MessageBoxHook::Icon::Warning);
    // After the failure the pan bar is still 0 and the panel stays enabled.
    EXPECT_EQ(m_panel.HScroll2->value(), 0);
    EXPECT_TRUE(m_panel.isEnabled());
}

TEST_F(Form3Test, StepTextsOfThePanTiltLabels)
{
    // Zero is shown as ±0, and every other step carries its sign.
    EXPECT_EQ(Mod_EVI::stepText(0), QStringLiteral("±0"));
    EXPECT_EQ(Mod_EVI::stepText(3), QStringLiteral("+3"));
    EXPECT_EQ(Mod_EVI::stepText(-3), QStringLiteral("-3"));
}

// Builds a whole station on an empty temporary data directory, with message boxes recorded.
class CameraButtonTest : public ::testing::Test
{
protected:
    std::unique_ptr<frmCapTest> openStation() { return openTestStation(m_data.path()); }

    MessageBoxRecorder m_boxes;
    QTemporaryDir m_data;
};

TEST_F(CameraButtonTest, ClosingThePanelAnyWayGivesTheStationBack)
{
    SimulatorProcess simulator;
    QString error;
    ASSERT_TRUE(simulator.start(&error)) << error.toStdString();
    auto station = openStation();
    // While the panel is shown, the station window and its Command1 are disabled.
    station->Command5->click();
    ASSERT_TRUE(station->form3->isVisible());
    EXPECT_FALSE(station->isEnabled());
    EXPECT_FALSE(station->Command1->isEnabled());

    // Closing the window directly must restore the station just as CmdEnd does.
    station->form3->close();
    EXPECT_FALSE(station->form3->isVisible());
    EXPECT_TRUE(station->isEnabled());
    EXPECT_TRUE(station->Command1->isEnabled());
    EXPECT_TRUE(station->Command5->isEnabled());

    // With external control on, the camera belongs to the remote service.
    station->Check1->setChecked(true);
    // The handler is called directly here; once CmdEnd closes the panel the station is enabled
    // again, but Command5 stays disabled while external control is on.
    station->Command5_Click();
    station->form3->CmdEnd->click();
    EXPECT_TRUE(station->isEnabled());
    EXPECT_FALSE(station->Command5->isEnabled());
}

// While the panel was hidden the remote service chose another model and
// address and loaded its own tables: the reopened panel shows and uses them.
TEST_F(CameraButtonTest, ReopenedPanelTakesTheSharedCameraState)
{
    // The simulator is a G20 at address 2, the same values written into the shared state below, so
    // the reopened panel's reads succeed.
    SimulatorProcess simulator({"--model", "G20", "--address", "2"});
    QString error;
    ASSERT_TRUE(simulator.start(&error)) << error.toStdString();
    auto station = openStation();
    station->Command5->click();
    // Opening and closing once creates form3 and leaves it hidden.
    station->form3->CmdEnd->click();

    // The shared camera state is changed directly, and tables for a different model are loaded,
    // while the panel is hidden.
    CameraState& camera = station->state().camera;
    camera.Camera_type = Mod_EVI::ModelG20;
    camera.Camera_Addr = 2;
    Mod_EVI::Load_CamTables(Mod_EVI::ModelD30);
    // Cleared so that only boxes raised by the reopening count.
    m_boxes.boxes.clear();

    // Reopening must show G20 and address 2 from the shared state, not the panel's earlier
    // choices, and must raise no box.
    station->Command5->click();
    Form3& panel = *station->form3;
    EXPECT_EQ(panel.Combo1->currentText(), Mod_EVI::ModelG20);
    EXPECT_EQ(panel.Combo4->currentText(), QStringLiteral("2"));
    EXPECT_TRUE(m_boxes.boxes.isEmpty()) << m_boxes.texts().join('|').toStdString();
    simulator.clearTranscript();
    // The expected packet is the G20 zoom-to-tele packet of the case table above, with only its
    // first byte differing by address.
    panel.HScroll1->setValue(10);
    EXPECT_EQ(simulator.cameraPackets(), QStringList{"rx 82 01 04 47 04 00 00 00 FF"});
}

} // namespace

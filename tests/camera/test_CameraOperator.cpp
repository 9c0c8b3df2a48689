// The operator against the camera simulator: a change reaches the state and
// the wire, a refused one is taken back to what the camera last accepted,
// and a reading of the camera becomes the state.
#include "camera/CamLink.h"
#include "camera/CameraOperator.h"
#include "camera/CameraState.h"
#include "camera/Mod_EVI.h"
#include "serial/Varro6MessageBox.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SimulatorProcess.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Setting = CameraOperator::Setting;

// SetUp loads the D30 tables and gives the link a source that reads the address from m_camera, so
// the link follows Camera_Addr. It sets pan, tilt and zoom to 0 and exposure and power to 1
// without sending anything, and takeApplied makes those the values a refusal returns to.
class CameraOperatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_simulator.start(&error)) << error.toStdString();
        Mod_EVI::Load_CamTables(Mod_EVI::ModelD30);
        m_camera.Camera_Addr = 1;
        m_link.setCameraAddrSource([this] { return m_camera.Camera_Addr; });
        m_operator.setSpeedEntry(4);
        for (Setting setting : {Setting::Pan, Setting::Tilt, Setting::Zoom})
            m_operator.set(setting, 0);
        m_operator.set(Setting::AutoExposure, 1);
        m_operator.set(Setting::Power, 1);
        m_operator.takeApplied();
    }

    // Returns the simulator's camera packets since the last call and clears them, so each check
    // sees only its own step's packets. The expected lists hold only addressed commands.
    QStringList settle()
    {
        const QStringList packets = m_simulator.cameraPackets();
        m_simulator.clearTranscript();
        return packets;
    }

    // Members are built in declaration order, and m_operator binds references to m_camera and
    // m_link, so it must stay declared after both.
    MessageBoxRecorder m_boxes{Varro6MessageBox::hook()};
    SimulatorProcess m_simulator;
    CameraState m_camera;
    CamLink m_link;
    CameraOperator m_operator{m_camera, m_link};
};

TEST_F(CameraOperatorTest, AcceptedChangesReachTheStateAndTheWire)
{
    struct Case
    {
        const char* name;
        std::function<bool(CameraOperator&)> change;
        QStringList packets;
        std::function<bool(const CameraState&)> state;
    };
    // The cases run in order on one operator, so state carries over: the tilt packet still holds
    // the pan bytes 0F 0C 09 00 from the -10 pan before it, and Hor_pos is those bytes as text.
    const Case cases[] = {
        {"pan to -10 keeps the tilt",
         [](CameraOperator& o) { return o.applyValue(Setting::Pan, -10); },
         {"rx 81 01 06 02 08 08 0F 0C 09 00 00 00 00 00 FF"},
         [](const CameraState& c) { return c.Right_count == -10 && c.Hor_pos == "0F0C0900"; }},
        {"tilt to +10 keeps the pan",
         [](CameraOperator& o) { return o.applyValue(Setting::Tilt, 10); },
         {"rx 81 01 06 02 08 08 0F 0C 09 00 00 01 02 0C FF"},
         [](const CameraState& c) { return c.Up_count == 10 && c.Var_pos == "0001020C"; }},
        {"zoom to 4",
         [](CameraOperator& o) { return o.applyValue(Setting::Zoom, 4); },
         {"rx 81 01 04 47 00 01 09 08 FF"},
         [](const CameraState& c) { return c.Wide_count == 4 && c.ZOOM_pos == "00010908"; }},
        {"bright mode",
         [](CameraOperator& o) { return o.applyValue(Setting::AutoExposure, 0); },
         {"rx 81 01 04 39 0D FF"},
         [](const CameraState& c) { return c.AE_EN == 0; }},
        {"home zeroes both axes",
         [](CameraOperator& o) { return o.home(); },
         {"rx 81 01 06 04 FF"},
         [](const CameraState& c) {
             return c.Right_count == 0 && c.Up_count == 0 && c.Hor_pos == "00000000" &&
                    c.Var_pos == "00000000";
         }},
        {"zoom to the wide end",
         [](CameraOperator& o) { return o.zoomWide(); },
         {"rx 81 01 04 47 00 00 00 00 FF"},
         [](const CameraState& c) { return c.Wide_count == 0 && c.ZOOM_pos == "00000000"; }},
        {"power off",
         [](CameraOperator& o) { return o.applyValue(Setting::Power, 0); },
         {"rx 81 01 04 00 03 FF"},
         [](const CameraState& c) { return c.POWER == 0; }},
    };
    // Drops whatever the simulator received before the first case.
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy finished(&m_operator, &CameraOperator::commandFinished);
        EXPECT_TRUE(c.change(m_operator));
        EXPECT_EQ(settle(), c.packets);
        EXPECT_TRUE(c.state(m_camera));
        // Each change ends in exactly one commandFinished, carrying true.
        ASSERT_EQ(finished.size(), 1);
        EXPECT_TRUE(finished[0][0].toBool());
    }
    // No serial warning box came up during any accepted change.
    EXPECT_TRUE(m_boxes.boxes.isEmpty());
}

// A camera that is off refuses every move: each setting returns to the last
// value the camera accepted, with its position, and says so twice (the
// change, then its undo).
TEST_F(CameraOperatorTest, RefusedChangesAreTakenBack)
{
    ASSERT_TRUE(m_operator.applyValue(Setting::Pan, 3));
    ASSERT_TRUE(m_operator.applyValue(Setting::Zoom, 2));
    // Pan 3 and zoom 2 are accepted before power goes off, so every later move is refused.
    ASSERT_TRUE(m_operator.applyValue(Setting::Power, 0));
    const CameraState before = m_camera;
    struct Case
    {
        const char* name;
        Setting setting;
        int value;
        int accepted;
    };
    // The accepted column is the last taken value: tilt 0 and exposure 1 come from SetUp.
    const Case cases[] = {
        {"pan", Setting::Pan, -6, 3},
        {"tilt", Setting::Tilt, 4, 0},
        {"zoom", Setting::Zoom, 9, 2},
        {"AE", Setting::AutoExposure, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy changed(&m_operator, &CameraOperator::settingChanged);
        EXPECT_FALSE(m_operator.applyValue(c.setting, c.value));
        EXPECT_EQ(m_operator.value(c.setting), c.accepted);
        EXPECT_EQ(m_camera.Hor_pos, before.Hor_pos);
        EXPECT_EQ(m_camera.Var_pos, before.Var_pos);
        EXPECT_EQ(m_camera.ZOOM_pos, before.ZOOM_pos);
        // Two signals: one for the change and one for its undo.
        EXPECT_EQ(changed.size(), 2);
    }
    // Home is refused as well and leaves the steps where they were.
    EXPECT_FALSE(m_operator.home());
    EXPECT_EQ(m_camera.Right_count, 3);
}

// A view is one absolute pan-tilt transaction for both axes and one direct
// zoom transaction. A refused pan-tilt (the camera is off) is undone and the
// zoom is not sent at all; a refused zoom is undone while the axes keep what
// the camera took (the G20's zoom positions lie beyond the simulated D30's).
TEST_F(CameraOperatorTest, AViewIsOnePanTiltAndOneZoomTransaction)
{
    struct Case
    {
        const char* name;
        QString model;
        bool powerOn;
        int pan, tilt, zoom;
        bool accepted;
        QStringList packets;
        int finalPan, finalTilt, finalZoom;
    };
    const Case cases[] = {
        {"accepted",
         Mod_EVI::ModelD30,
         true,
         -10,
         10,
         10,
         true,
         {"rx 81 01 06 02 08 08 0F 0C 09 00 00 01 02 0C FF", "rx 81 01 04 47 00 03 0F 0F FF"},
         -10,
         10,
         10},
        {"pan-tilt refused",
         Mod_EVI::ModelD30,
         false,
         4,
         -4,
         2,
         false,
         {"rx 81 01 06 02 08 08 00 01 06 00 0F 0F 08 08 FF"},
         -10,
         10,
         10},
        {"zoom refused",
         Mod_EVI::ModelG20,
         true,
         0,
         0,
         3,
         false,
         {"rx 81 01 06 02 08 08 00 00 00 00 00 00 00 00 FF", "rx 81 01 04 47 01 03 03 02 FF"},
         0,
         0,
         10},
    };
    // State carries across cases. The refused pan-tilt keeps -10, 10 and 10 from the accepted
    // case. In the zoom case the G20 tables give zoom 3 the bytes 01 03 03 02, the axes keep the 0
    // and 0 the camera took, and zoom returns to 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mod_EVI::Load_CamTables(c.model);
        ASSERT_TRUE(m_operator.applyValue(Setting::Power, c.powerOn ? 1 : 0));
        settle();
        QSignalSpy finished(&m_operator, &CameraOperator::commandFinished);
        EXPECT_EQ(m_operator.moveTo(c.pan, c.tilt, c.zoom), c.accepted);
        EXPECT_EQ(settle(), c.packets);
        // There is one commandFinished per transaction sent, so a refused pan-tilt with no zoom
        // packet gives one signal.
        EXPECT_EQ(finished.size(), c.packets.size());
        EXPECT_EQ(m_camera.Right_count, c.finalPan);
        EXPECT_EQ(m_camera.Up_count, c.finalTilt);
        EXPECT_EQ(m_camera.Wide_count, c.finalZoom);
        // The axis tables are indexed by count plus 10, so a count of -10 reads entry 0.
        EXPECT_EQ(m_camera.Hor_pos,
                  Mod_EVI::Nibble_Spread(Mod_EVI::Pan_Table()[c.finalPan + 10].position));
        EXPECT_EQ(m_camera.Var_pos,
                  Mod_EVI::Nibble_Spread(Mod_EVI::Tilt_Table()[c.finalTilt + 10].position));
        EXPECT_EQ(m_camera.ZOOM_pos, Mod_EVI::Nibble_Spread(Mod_EVI::Zoom_Table()[c.finalZoom]));
    }
    // Load_CamTables is called on the type rather than on an instance, so the table choice
    // outlives this test unless it is restored here.
    Mod_EVI::Load_CamTables(Mod_EVI::ModelD30);
}

// Values set without a command count once taken as applied: a refusal goes
// back to them, not further.
TEST_F(CameraOperatorTest, ARefusalGoesBackToTheValueTakenLast)
{
    ASSERT_TRUE(m_operator.applyValue(Setting::Power, 0));
    m_operator.set(Setting::Pan, 5);
    // Only pan is marked as taken, so 5 becomes the value its refusal returns to.
    m_operator.takeApplied(Setting::Pan);
    EXPECT_FALSE(m_operator.applyValue(Setting::Pan, -2));
    EXPECT_EQ(m_camera.Right_count, 5);
    // Entry 15 is pan 5 plus the offset of 10.
    EXPECT_EQ(m_camera.Hor_pos, Mod_EVI::Nibble_Spread(Mod_EVI::Pan_Table()[15].position));
}

TEST_F(CameraOperatorTest, ReadingTheCameraBecomesTheState)
{
    ASSERT_TRUE(m_operator.applyValue(Setting::Pan, 7));
    ASSERT_TRUE(m_operator.applyValue(Setting::Tilt, -4));
    ASSERT_TRUE(m_operator.applyValue(Setting::Zoom, 8));
    ASSERT_TRUE(m_operator.applyValue(Setting::AutoExposure, 0));
    ASSERT_TRUE(m_operator.applyValue(Setting::Power, 0));

    // A separate state and link start empty, so every value they end up with comes from reading
    // the camera.
    CameraState fresh;
    fresh.Camera_Addr = 1;
    CamLink link;
    CameraOperator reader(fresh, link);
    QSignalSpy changed(&reader, &CameraOperator::settingChanged);
    settle();
    ASSERT_TRUE(reader.readCamera());
    // Four inquiries: pan-tilt, zoom, exposure, power.
    EXPECT_EQ(settle(), QStringList({"rx 81 09 06 12 FF", "rx 81 09 04 47 FF", "rx 81 09 04 39 FF",
                                     "rx 81 09 04 00 FF"}));
    EXPECT_EQ(fresh.Right_count, 7);
    EXPECT_EQ(fresh.Up_count, -4);
    EXPECT_EQ(fresh.Wide_count, 8);
    EXPECT_EQ(fresh.AE_EN, 0);
    EXPECT_EQ(fresh.POWER, 0);
    EXPECT_EQ(fresh.Hor_pos, m_camera.Hor_pos);
    EXPECT_EQ(fresh.Var_pos, m_camera.Var_pos);
    EXPECT_EQ(fresh.ZOOM_pos, m_camera.ZOOM_pos);
    // Five changes from four inquiries, as the pan-tilt reply sets two settings.
    EXPECT_EQ(changed.size(), 5);
}

} // namespace

// The camera vocabulary on the wire: every command and inquiry of the station
// sent through a CamLink to the camera simulator, for both models at the
// lowest and the highest address, with the exact bytes the camera received
// and its acceptance.
#include "camera/CamLink.h"
#include "camera/Mod_EVI.h"
#include "camera/ViscaCommands.h"
#include "serial/Varro6MessageBox.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SimulatorProcess.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace ViscaCommands;

// One wire check: body builds the packet text without its header, and kind is handed to
// Link_Transact as "CMD" or "INQ".
struct Row
{
    const char* name;
    std::function<QString()> body;
    const char* kind;
    // The bytes behind the header byte, as the simulator logs them.
    const char* bytes;
};

// Rows run in order on one camera, so that brightness steps find bright mode.
std::vector<Row> commonRows()
{
    // zoomDirect takes already spread digits, so "0000" arrives as four zero bytes.
    return {
        {"home", home, "CMD", "01 06 04 FF"},
        {"pan-tilt reset", panTiltReset, "CMD", "01 06 05 FF"},
        {"power off", [] { return power(false); }, "CMD", "01 04 00 03 FF"},
        {"power on", [] { return power(true); }, "CMD", "01 04 00 02 FF"},
        {"bright mode", [] { return autoExposure(false); }, "CMD", "01 04 39 0D FF"},
        {"brightness up", [] { return brightness(Brightness::Up); }, "CMD", "01 04 0D 02 FF"},
        {"brightness down", [] { return brightness(Brightness::Down); }, "CMD", "01 04 0D 03 FF"},
        {"full auto exposure", [] { return autoExposure(true); }, "CMD", "01 04 39 00 FF"},
        {"zoom to the wide end", [] { return zoomDirect(Mod_EVI::Nibble_Spread("0000")); }, "CMD",
         "01 04 47 00 00 00 00 FF"},
        {"pan-tilt position inquiry", [] { return inquiry(Inquiry::PanTiltPosition); }, "INQ",
         "09 06 12 FF"},
        {"zoom position inquiry", [] { return inquiry(Inquiry::ZoomPosition); }, "INQ",
         "09 04 47 FF"},
        {"AE mode inquiry", [] { return inquiry(Inquiry::AutoExposureMode); }, "INQ",
         "09 04 39 FF"},
        {"power inquiry", [] { return inquiry(Inquiry::Power); }, "INQ", "09 04 00 FF"},
    };
}

// The outermost table steps and the fastest speeds of each model.
std::vector<Row> modelRows(const QString& model)
{
    // The speed and position texts below come from the tables just loaded; the lambdas capture
    // them by value, so a later load for another camera does not change these rows.
    Mod_EVI::Load_CamTables(model);
    const QString fastest = Mod_EVI::Speed_Table().last();
    const QString slowest = Mod_EVI::Speed_Table().first();
    // Pan row 0 is step -10 and the last tilt row is step +10, the outermost positions of each
    // axis.
    const QString panLeft = Mod_EVI::Nibble_Spread(Mod_EVI::Pan_Table().first().position);
    const QString tiltUp = Mod_EVI::Nibble_Spread(Mod_EVI::Tilt_Table().last().position);
    const QString tele = Mod_EVI::Nibble_Spread(Mod_EVI::Zoom_Table().last());
    const auto panTilt = [=] { return panTiltAbsolute(fastest, slowest, panLeft, tiltUp); };
    const auto zoom = [=] { return zoomDirect(tele); };
    if (model == Mod_EVI::ModelD30)
        return {{"pan -10 tilt +10 at speeds 14 and 1", panTilt, "CMD",
                 "01 06 02 14 01 0F 0C 09 00 00 01 02 0C FF"},
                {"zoom to tele", zoom, "CMD", "01 04 47 00 03 0F 0F FF"}};
    return {{"pan -10 tilt +10 at speeds 14 and 1", panTilt, "CMD",
             "01 06 02 7F 01 0C 03 02 06 01 0E 06 0D FF"},
            {"zoom to tele", zoom, "CMD", "01 04 47 04 00 00 00 FF"}};
}

// Each camera gets a fresh simulator and one CamLink set to its address; every row clears the
// transcript first, so exactly one packet is expected, whose header is 8 followed by the address
// digit.
TEST(ViscaCommands, EachPacketOnTheWireForBothModelsAndAddresses)
{
    MessageBoxRecorder boxes{Varro6MessageBox::hook()};
    const struct
    {
        const QString& model;
        const char* simulatorModel;
        int address;
    } cameras[] = {
        {Mod_EVI::ModelD30, "D30", 1},
        {Mod_EVI::ModelD30, "D30", 7},
        {Mod_EVI::ModelG20, "G20", 1},
        {Mod_EVI::ModelG20, "G20", 7},
    };
    for (const auto& camera : cameras) {
        SCOPED_TRACE(
            QStringLiteral("%1 at %2").arg(camera.model).arg(camera.address).toStdString());
        SimulatorProcess simulator(
            {"--model", camera.simulatorModel, "--address", QString::number(camera.address)});
        QString error;
        ASSERT_TRUE(simulator.start(&error)) << error.toStdString();
        CamLink link;
        link.setCamera_Addr(camera.address);
        std::vector<Row> rows = modelRows(camera.model);
        // Common rows run after the model rows and in their own order, so the brightness steps
        // come after bright mode.
        for (Row& row : commonRows())
            rows.push_back(row);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            simulator.clearTranscript();
            // commandText wraps the body for the link's address, and failureText explains a
            // refused transaction.
            link.setTxtSendDat(link.commandText(row.body()));
            EXPECT_TRUE(link.Link_Transact(QString::fromLatin1(row.kind)))
                << link.failureText().toStdString();
            const QString expected =
                QStringLiteral("rx 8%1 %2").arg(camera.address).arg(QLatin1String(row.bytes));
            EXPECT_EQ(simulator.cameraPackets(), QStringList{expected});
        }
    }
    // No message box may appear through the serial hook for any of the four cameras.
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

} // namespace

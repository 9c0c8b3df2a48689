/*
 * Runs the viscactl executable against a simulator process and checks the packets it puts on the
 * line, what it prints and its exit codes. Each call starts a separate process through runTool,
 * bounded at 20 s. The simulator keeps a transcript with one "rx" line per received packet, which
 * the tests poll rather than read once. Usage errors exit with 2 and failed exchanges with 1, and
 * a usage error must not reach the camera.
 */
#include "tests/support/SimulatorProcess.h"
#include "tests/support/ToolRun.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

ToolRun viscactl(const QStringList& arguments)
{
    return runTool(QStringLiteral(VISCACTL_PATH), arguments, 20000);
}

// Port 1 is the one viscactl uses when no --port is given, as the first test's cases rely on.
void startSimulator(SimulatorProcess& simulator, int port = 1)
{
    QString error;
    ASSERT_TRUE(simulator.start(&error, port)) << error.toStdString();
}

} // namespace

TEST(viscactl, CommandsPutTheirPacketsOnTheLine)
{
    struct Case
    {
        QStringList arguments;
        const char* packet;
        QStringList simulator = {};
    };
    const Case cases[] = {
        {{"home"}, "rx 81 01 06 04 FF"},
        {{"reset"}, "rx 81 01 06 05 FF"},
        {{"power", "off"}, "rx 81 01 04 00 03 FF"},
        {{"ae", "bright"}, "rx 81 01 04 39 0D FF"},
        {{"bright", "up"}, "rx 81 01 04 0D 02 FF"},
        {{"zoom", "10"}, "rx 81 01 04 47 00 03 0F 0F FF"},
        {{"--model", "G20", "zoom", "10"}, "rx 81 01 04 47 04 00 00 00 FF", {"--model", "G20"}},
        // The tilt is sent where the camera reports it (0000 after start).
        {{"--speed", "5", "pan", "-10"}, "rx 81 01 06 02 08 08 0F 0C 09 00 00 00 00 00 FF"},
        {{"--model", "Sony EVI-G20", "--speed", "5", "tilt", "-10"},
         "rx 81 01 06 02 27 27 00 00 00 00 0E 01 09 03 FF",
         {"--model", "G20"}},
    };
    // A fresh simulator per case, so each starts from its start position: the pan case depends on
    // the tilt still reading 0000, and the G20 cases give the model to both sides.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        SimulatorProcess simulator(c.simulator);
        startSimulator(simulator);
        const ToolRun run = viscactl(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString packet = QString::fromLatin1(c.packet);
        EXPECT_TRUE(QTest::qWaitFor([&] { return simulator.transcript().contains(packet); }, 3000))
            << simulator.transcript().join('\n').toStdString();
    }
}

// Three runs on port 2, address 3 change zoom, pan and power; inquire then reads them back from
// the same simulator, which kept its state between runs, while the untouched tilt reports 0 0000.
TEST(viscactl, InquirePrintsTheCameraState)
{
    SimulatorProcess simulator({"--address", "3"});
    startSimulator(simulator, 2);
    ASSERT_EQ(viscactl({"--port", "2", "--addr", "3", "zoom", "4"}).exitCode, 0);
    ASSERT_EQ(viscactl({"--port", "2", "--addr", "3", "--speed", "14", "pan", "7"}).exitCode, 0);
    ASSERT_EQ(viscactl({"--port", "2", "--addr", "3", "power", "off"}).exitCode, 0);

    const ToolRun run = viscactl({"--port", "2", "--addr", "3", "inquire"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "pan 7 0268\ntilt 0 0000\nzoom 4 0198\nae FA\npower OFF\n");
}

TEST(viscactl, FailuresAndUsage)
{
    SimulatorProcess simulator({"--error-reply"});
    startSimulator(simulator);

    const ToolRun refused = viscactl({"home"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("home failed: Reply not accepted: 90602FF"))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("received \"90602FF\"")) << refused.err.toStdString();

    const ToolRun help = viscactl({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: viscactl")) << help.out.toStdString();

    // Each is rejected by argument checking with exit 2 and the usage text, including out-of-range
    // address, port and speed and an unknown model.
    for (const QStringList& bad : {QStringList{},
                                   {"fly"},
                                   {"home", "now"},
                                   {"power"},
                                   {"power", "maybe"},
                                   {"pan", "11"},
                                   {"zoom", "-1"},
                                   {"tilt", "x"},
                                   {"--addr", "8", "home"},
                                   {"--port", "9", "home"},
                                   {"--speed", "15", "pan", "1"},
                                   {"--model", "D31", "home"}}) {
        const ToolRun run = viscactl(bad);
        EXPECT_EQ(run.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("Usage: viscactl")) << bad.join(' ').toStdString();
    }
    // A usage error never touches the camera.
    EXPECT_TRUE(simulator.waitForTranscript(6));
    // Only the refused home run reached the camera, so all three rx lines come from it; waiting
    // for six transcript lines first keeps the count from being taken early.
    EXPECT_EQ(simulator.transcript().filter("rx ").size(), 3);

    // Port 1 now maps to a path that does not exist, so the run fails at opening the port and
    // reports that nothing was received.
    ASSERT_TRUE(mapComPort(1, QStringLiteral("/nonexistent/halvex-camera-port")));
    const ToolRun unopened = viscactl({"home"});
    EXPECT_EQ(unopened.exitCode, 1);
    EXPECT_TRUE(unopened.err.contains("home failed: Port open error."))
        << unopened.err.toStdString();
    EXPECT_TRUE(unopened.err.contains("received nothing")) << unopened.err.toStdString();
}

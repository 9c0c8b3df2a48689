// Median time of one command transaction (home) and one inquiry (power) of
// CamLink, and of the manual panel's pan step from the click to the
// acknowledged completion, against the camera simulator answering at once,
// printed next to the line time of the bytes at 9600 baud 8N2, the floor that
// a real serial line would impose. The goals are the floor plus three polling
// periods of the serial control (55 ms each) for the link, two for the step.
#include "camera/CamLink.h"
#include "camera/CameraState.h"
#include "camera/ViscaCommands.h"
#include "serial/SerialPortMap.h"
#include "serial/Varro6.h"
#include "station/windows/CamLinkView.h"
#include "station/windows/Form3.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Runs = 25;
constexpr double BitsPerByte = 11.0; // start, 8 data, 2 stop
constexpr double Baud = 9600.0;
constexpr double PollMs = 55.0;

// Address set, IF clear and the packet out; their replies in.
constexpr int HomeBytes = (4 + 5 + 5) + (4 + 5 + 3 + 3);
constexpr int PowerInquiryBytes = (4 + 5 + 5) + (4 + 5 + 4);
// The panel's pan step: the absolute position packet of both axes.
constexpr int PanStepBytes = (4 + 5 + 15) + (4 + 5 + 3 + 3);

double lineTimeMs(int bytes)
{
    return bytes * BitsPerByte / Baud * 1000.0;
}

double medianMs(const std::function<bool()>& exchange, int* failures)
{
    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        if (!exchange())
            ++*failures;
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool report(const char* name, double median, int bytes, int polls)
{
    const double floor = lineTimeMs(bytes);
    const double goal = floor + polls * PollMs;
    std::printf("%-22s median %7.1f ms   line floor %5.1f ms (%d bytes)   ratio %5.2f   "
                "goal <= %6.1f ms  %s\n",
                name, median, floor, bytes, median / floor, goal,
                median <= goal ? "met" : "MISSED");
    return median <= goal;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QProcess simulator;
    simulator.start(QStringLiteral(VISCA_SIM_PATH), {QStringLiteral("--stdin-exit")});
    QDeadlineTimer deadline(5000);
    while (!simulator.canReadLine() && !deadline.hasExpired())
        simulator.waitForReadyRead(int(deadline.remainingTime()));
    const QString terminal = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    if (terminal.isEmpty()) {
        std::fprintf(stderr, "bench_visca: the simulator did not start\n");
        return 1;
    }
    // The simulator logs every packet; that log is not part of the timing.
    simulator.setStandardErrorFile(QProcess::nullDevice());
    const QString map = SerialPortMap::configPath();
    QDir().mkpath(QFileInfo(map).path());
    QFile file(map);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(("COM1=" + terminal + "\n").toLocal8Bit()) <= 0) {
        std::fprintf(stderr, "bench_visca: cannot write %s\n", qPrintable(map));
        return 1;
    }
    file.close();

    CamLink link;
    link.setCamera_Addr(1);
    int failures = 0;
    const double home = medianMs(
        [&] {
            link.setTxtSendDat(link.commandText(ViscaCommands::home()));
            return link.Link_Transact(QStringLiteral("CMD"));
        },
        &failures);
    const double inquiry = medianMs(
        [&] {
            QString state;
            return link.Link_GetPower(state);
        },
        &failures);

    // The manual panel's step button, from the click to the acknowledged
    // completion, stepping right and left in turn.
    CameraState camera;
    Form3 panel(camera);
    panel.show();
    panel.Init_Form();
    bool right = true;
    const double panStep = medianMs(
        [&] {
            if (right)
                panel.Command5_Click();
            else
                panel.Command6_Click();
            right = !right;
            return panel.linkView->LblStatus->text() == QLatin1String("Receive data OK.");
        },
        &failures);

    std::printf("VISCA link against visca-sim, %d runs each, polling period %.0f ms\n", Runs,
                PollMs);
    const bool homeMet = report("command (home)", home, HomeBytes, 3);
    const bool inquiryMet = report("inquiry (power)", inquiry, PowerInquiryBytes, 3);
    const bool panMet = report("panel pan step", panStep, PanStepBytes, 2);
    if (failures > 0)
        std::printf("%d exchanges failed\n", failures);

    simulator.terminate();
    simulator.waitForFinished(3000);
    return homeMet && inquiryMet && panMet && failures == 0 ? 0 : 1;
}

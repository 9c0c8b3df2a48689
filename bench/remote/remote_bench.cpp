// How long a visitor waits: from a command file written on the web host to
// its packet on the camera line, and to caminfo.txt back on the web host,
// against the service period. The LAN channel works on the data directory;
// the internet channel fetches over HTTP and uploads to pyftpdlib, both on
// this machine, serving one directory. The camera is the simulator on a
// pseudo-terminal. The goal is one period plus the work of the cycle: the
// fetch, the camera transaction and the upload, each timed here on its own.
#include "station/core/StationState.h"
#include "station/core/TovrasendTransport.h"
#include "station/remote/Inet.h"
#include "station/remote/RemoteService.h"
#include "tests/support/CommandFileWriter.h"
#include "tests/support/SampleSettings.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/ftp/FtpServerProcess.h"
#include "uploader/control/TovrasendCore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Runs = 12;
constexpr int PeriodMs = 1000;

bool waitUntil(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

struct Figures
{
    std::vector<double> values;

    void add(double value) { values.push_back(value); }
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double max() const { return *std::max_element(values.begin(), values.end()); }
    double median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

double timedMs(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

// The command file appears whole, as the site's script renames it into place.
bool publish(const VisitorCommand& command, const QString& path)
{
    const QString temporary = path + QStringLiteral(".new");
    return command.writeTo(temporary) &&
           std::rename(temporary.toLocal8Bit().constData(), path.toLocal8Bit().constData()) == 0;
}

class Channel
{
public:
    Channel(const char* name, qint16 IT_select, const QString& dataDirectory,
            const QString& servedDirectory, const UploadSettings& settings)
        : m_name(name), m_served(servedDirectory)
    {
        m_state.IT_select = IT_select;
        m_state.uploadSettings = settings;
        m_service = std::make_unique<RemoteService>(dataDirectory, m_state, m_transport, m_inet);
        m_service->Form_Load();
        m_service->Init_Form();
    }

    ~Channel() { m_service->Close_Form(); }

    // Runs the commands; true when the goal is met.
    bool run(SimulatorProcess& camera)
    {
        VisitorCommand command;
        QDateTime time(QDate(2026, 12, 13), QTime(12, 0, 0));
        Figures line, answered;
        int failures = 0;
        for (int run = 0; run <= Runs; ++run) {
            time = time.addSecs(1);
            command.time = time.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
            command.operation = 4;
            command.pan = run % 2 ? 5 : -5;
            // Visitors come at any moment of the period.
            waitUntil([] { return false; }, int(QRandomGenerator::global()->bounded(PeriodMs)));
            camera.clearTranscript();
            QElapsedTimer clock;
            clock.start();
            if (!publish(command, m_served + QStringLiteral("/command.txt"))) {
                ++failures;
                continue;
            }
            const bool moved = waitUntil(
                [&] {
                    return camera.transcript().join(' ').contains(QLatin1String("81 01 06 02"));
                },
                10 * PeriodMs);
            const double toLine = clock.nsecsElapsed() / 1e6;
            const bool reported = waitUntil(
                [&] {
                    const auto info =
                        SettingsRecordFile::read(m_served + QStringLiteral("/caminfo.txt"));
                    return info && info->size() > 1 && info->at(1).value == command.time;
                },
                10 * PeriodMs);
            const double toAnswer = clock.nsecsElapsed() / 1e6;
            // The first command takes control and reads the camera first.
            if (run == 0)
                continue;
            if (!moved || !reported) {
                ++failures;
                continue;
            }
            line.add(toLine);
            answered.add(toAnswer);
        }
        const double work = cycleWorkMs();
        const double goal = PeriodMs + work;
        std::printf("%-9s to the line   min %6.0f  median %6.0f  max %6.0f ms  (%.2f periods)\n",
                    m_name, line.min(), line.median(), line.max(), line.median() / PeriodMs);
        std::printf("%-9s to caminfo    min %6.0f  median %6.0f  max %6.0f ms  (%.2f periods)\n",
                    m_name, answered.min(), answered.median(), answered.max(),
                    answered.median() / PeriodMs);
        const bool met = failures == 0 && answered.max() <= goal;
        std::printf("%-9s goal: every answer <= period %d ms + cycle work %.0f ms = %.0f ms: %s"
                    " (%d failed)\n\n",
                    m_name, PeriodMs, work, goal, met ? "met" : "MISSED", failures);
        return met;
    }

private:
    // The cycle's own work, timed on its own: the fetch, the camera's pan
    // and the status upload (the last two only on the internet channel).
    double cycleWorkMs()
    {
        m_service->Timer1().setEnabled(false);
        double work = timedMs([this] { m_service->CAM_Pan(); });
        if (m_state.IT_select == 0) {
            QTemporaryDir scratch;
            work += timedMs([&] {
                m_service->transfers().File_DownLoad(scratch.path(), QStringLiteral("command.txt"));
            });
            work += timedMs([&] { m_service->CamInfo_Write(0); });
        }
        return work;
    }

    const char* m_name;
    QString m_served;
    StationState m_state;
    TovrasendCore m_uploader;
    TovrasendTransport m_transport{m_uploader};
    Inet m_inet;
    std::unique_ptr<RemoteService> m_service;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("NO_PROXY", "*");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);

    // On the disk the station uses, not on a memory file system.
    QTemporaryDir data(QDir::currentPath() + QStringLiteral("/remote-bench-XXXXXX"));
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/remote-bench-host-XXXXXX"));
    QDir(data.path()).mkpath(QStringLiteral("temp"));
    QDir(root.path()).mkpath(QStringLiteral("halvex2"));

    SimulatorProcess camera;
    FtpServerProcess ftp;
    FtpServerProcess web;
    QString error;
    if (!camera.start(&error) ||
        !ftp.start(QStringLiteral("pyftpd_launcher.py"),
                   {QStringLiteral("--root"), root.path(), QStringLiteral("--user"),
                    QStringLiteral("cam:secret")}) ||
        !web.start(QStringLiteral("http/fetch_httpd.py"),
                   {root.path(), data.filePath(QStringLiteral("requests"))})) {
        std::fprintf(stderr, "peers did not start: %s %s %s\n", qPrintable(error),
                     qPrintable(ftp.error()), qPrintable(web.error()));
        return 1;
    }

    UploadSettings settings =
        SampleSettings::station(data.path(), QStringLiteral("127.0.0.1:%1:10").arg(ftp.port()));
    settings.Remote1_dir = QStringLiteral("halvex2");
    settings.Cycle_Time1 = settings.Cycle_Time2 = QString::number(PeriodMs);
    settings.ExcTimeOut = 600;
    settings.OpenURLPass = QStringLiteral("http://127.0.0.1:%1/").arg(web.port());

    std::printf("remote service, period %d ms, %d commands each (visca-sim, pyftpdlib, "
                "Python http.server)\n\n",
                PeriodMs, Runs);
    bool met = Channel("LAN", 1, data.path(), data.path(), settings).run(camera);
    met = Channel("internet", 0, data.path(), root.filePath(QStringLiteral("halvex2")), settings)
              .run(camera) &&
          met;
    return met ? 0 : 1;
}

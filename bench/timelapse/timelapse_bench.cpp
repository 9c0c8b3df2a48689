// A day of archive shots into a time-lapse: TimelapseBuilder against the bare
// GStreamer pipeline with the same encoder settings, and the live cycle's
// shot lateness while each runs. See README.md.
#include "base/DataDirectory.h"
#include "base/EventLog.h"
#include "station/archive/ArchiveStore.h"
#include "station/archive/TimelapseBuilder.h"
#include "station/core/LiveShot.h"
#include "station/settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <vector>

namespace {

// Run settings; parse() clamps each given value to a minimum, and main() refuses more than 1440
// frames only after the frames have been generated.
struct Options
{
    // One shot per minute of the day, so 1440 fills it from 00:00 to 23:59.
    int frames = 1440;
    int rounds = 3;
    int periodMs = 1000;
    // The live cycle's lateness is taken over windows this long, the
    // encoder run again and again within each.
    int windowSeconds = 30;
    // Empty means the work directory goes next to the default data directory.
    QString dataParent;
};

// User plus system CPU time in seconds for getrusage's `who`. Seconds and microseconds are summed
// separately, and the microsecond sum may exceed one million before the division.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// RUSAGE_CHILDREN only counts children that have ended and been waited for, so a gst-launch run
// shows up here once its QProcess has finished.
double cpuNow()
{
    return cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
}

// The live cycle as the station runs it on the LAN channel: a shot on each
// point of the period's grid, its files made by LiveShot from a 640x480
// bitmap. Records how late each shot started after its point.
class LiveCycle
{
public:
    // m_store is declared before m_shot, so it is built first and can be handed to LiveShot.
    LiveCycle(const QString& directory, int periodMs)
        : m_directory(directory), m_store(directory), m_shot(directory, m_store),
          m_periodMs(periodMs)
    {
        // A fixed gradient is saved as a BMP and read back. Every shot then gets the same file and
        // the same bytes.
        QImage frame(640, 480, QImage::Format_RGB888);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                frame.setPixelColor(x, y, QColor(x % 256, y % 256, (x * y) % 256));
        frame.save(bitmapPath(), "BMP");
        QFile file(bitmapPath());
        file.open(QIODevice::ReadOnly);
        m_bitmap = file.readAll();
        // The timer is single-shot and re-armed after each shot. PreciseTimer keeps timer
        // coarseness out of the lateness figures.
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { shoot(); });
    }

    // Clears earlier figures and restarts the clock, so the first shot is due one period after
    // start().
    void start()
    {
        m_lateness.clear();
        m_clock.start();
        m_point = 1;
        arm();
    }
    void stop() { m_timer.stop(); }
    std::vector<qint64> lateness() const { return m_lateness; }

private:
    QString bitmapPath() const { return m_directory + QStringLiteral("/live.bmp"); }

    // Waits until the current grid point, or fires at once if it has passed. For example, with a
    // period of 1000 ms, point 3 and 2400 ms elapsed, the delay is 600 ms.
    void arm()
    {
        m_timer.start(int(std::max<qint64>(0, m_point * m_periodMs - m_clock.elapsed())));
    }

    // Runs from whatever event loop is spinning, including the nested loops of runOurs and
    // runPeer. That is how the shots share time with an encoder.
    void shoot()
    {
        const qint64 now = m_clock.elapsed();
        m_lateness.push_back(now - m_point * m_periodMs);
        PointInfo point;
        m_shot.run(bitmapPath(), m_directory + QStringLiteral("/live.jpg"), 0,
                   QStringLiteral("bench"), point, m_bitmap);
        // The next point comes from the clock after the shot, so grid points that passed during a
        // slow shot are skipped, not recorded. For example, a shot for point 2 that ends at 3300
        // ms makes point 4 next, and point 3 is never shot.
        m_point = m_clock.elapsed() / m_periodMs + 1;
        arm();
    }

    QString m_directory;
    SettingsStore m_store;
    LiveShot m_shot;
    int m_periodMs;
    QByteArray m_bitmap;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_point = 1;
    std::vector<qint64> m_lateness;
};

// cpu and wall are in seconds. lateness, in milliseconds, is filled only by the live measurements.
struct Run
{
    double cpu = 0;
    double wall = 0;
    std::vector<qint64> lateness;
};

// Both contenders use these options: the builder takes them whole, and runPeer splices `encoder`
// into its pipeline.
TimelapseBuilder::Options encoderOptions()
{
    TimelapseBuilder::Options options;
    options.fps = 10;
    options.baseLimitMs = 3600 * 1000;
    return options;
}

// Blocks in a nested loop until the builder reports finished. A refused start or a failed build
// ends the process with exit code 1.
Run runOurs(const QString& day)
{
    TimelapseBuilder builder;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&builder, &TimelapseBuilder::finished, &loop,
                     [&](bool done, int, const QString&) {
                         ok = done;
                         loop.quit();
                     });
    Run run;
    QElapsedTimer wall;
    const double cpu = cpuNow();
    wall.start();
    QString error;
    if (!builder.start(day, encoderOptions(), &error)) {
        std::fprintf(stderr, "ours: %s\n", qPrintable(error));
        std::exit(1);
    }
    loop.exec();
    run.wall = double(wall.elapsed()) / 1000;
    run.cpu = cpuNow() - cpu;
    if (!ok) {
        std::fprintf(stderr, "ours failed\n");
        std::exit(1);
    }
    return run;
}

// The bare pipeline over the same shots, numbered as multifilesrc reads them.
Run runPeer(const QString& frames, int count, const QString& output)
{
    // multifilesrc reads 00000.jpg up to count-1, the same numbering multifilesink gave the
    // frames. They pass through jpegdec, the shared encoder elements and webmmux into `output`,
    // which is overwritten on each run.
    QProcess process;
    process.setProgram(QStringLiteral("gst-launch-1.0"));
    QStringList arguments{QStringLiteral("-q"),
                          QStringLiteral("multifilesrc"),
                          QStringLiteral("location=") + frames + QStringLiteral("/%05d.jpg"),
                          QStringLiteral("index=0"),
                          QStringLiteral("stop-index=%1").arg(count - 1),
                          QStringLiteral("caps=image/jpeg,framerate=10/1"),
                          QStringLiteral("!"),
                          QStringLiteral("jpegdec"),
                          QStringLiteral("!")};
    arguments += encoderOptions().encoder;
    arguments += {QStringLiteral("!"), QStringLiteral("webmmux"), QStringLiteral("!"),
                  QStringLiteral("filesink"), QStringLiteral("location=") + output};
    process.setArguments(arguments);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    Run run;
    QElapsedTimer wall;
    const double cpu = cpuNow();
    wall.start();
    process.start();
    loop.exec();
    run.wall = double(wall.elapsed()) / 1000;
    // The CPU delta is taken after finished, when the child has been reaped, so its usage is
    // counted.
    run.cpu = cpuNow() - cpu;
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "peer failed: %s\n", process.readAllStandardError().constData());
        std::exit(1);
    }
    return run;
}

// Only the live cycle runs, for `ms` milliseconds; it gives the baseline lateness.
Run runLiveAlone(LiveCycle& live, int ms)
{
    Run run;
    QEventLoop loop;
    live.start();
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    live.stop();
    run.lateness = live.lateness();
    return run;
}

// For an even count this picks the upper of the two middle values: index 2 of 4.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Late
{
    qint64 max = 0;
    qint64 p99 = 0;
    std::size_t shots = 0;
};

// Pools the shots of all runs. The p99 index is size*99/100, capped at the last element: 150 shots
// give index 148, and 50 shots give index 49, the maximum. No shots give all zeros.
Late lateOf(const std::vector<Run>& runs)
{
    std::vector<qint64> all;
    for (const Run& run : runs)
        all.insert(all.end(), run.lateness.begin(), run.lateness.end());
    std::sort(all.begin(), all.end());
    if (all.empty())
        return {};
    return {all.back(), all[std::min(all.size() - 1, all.size() * 99 / 100)], all.size()};
}

Options parse(int argc, char** argv)
{
    Options o;
    // Arguments are read as flag/value pairs. Unknown flags are skipped along with their value,
    // and a last flag without a value is ignored. A non-numeric value reads as 0 and is raised to
    // the flag's minimum.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0)
            o.frames = std::max(2, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rounds") == 0)
            o.rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--period-ms") == 0)
            o.periodMs = std::max(100, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--window") == 0)
            o.windowSeconds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--data-parent") == 0)
            o.dataParent = QString::fromLocal8Bit(argv[i + 1]);
    }
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parse(argc, argv);
    // The shots' and the builder's log lines would drown the figures.
    EventLog::setSink([](const QString&) {});
    const QString parent =
        o.dataParent.isEmpty() ? QFileInfo(DataDirectory::defaultPath()).path() : o.dataParent;
    QDir().mkpath(parent);
    // The directory and everything in it are removed when `work` is destroyed at the end of main.
    QTemporaryDir work(parent + QStringLiteral("/timelapse_bench-XXXXXX"));
    struct statfs fs
    {};
    statfs(QFile::encodeName(work.path()).constData(), &fs);
    // A work directory on tmpfs is refused with exit code 2, so that the shots and the encoders
    // write to a disk.
    if (fs.f_type == 0x01021994) {
        std::fprintf(stderr, "%s is on tmpfs; give --data-parent on a disk\n",
                     qPrintable(work.path()));
        return 2;
    }
    std::printf("work in %s (file system 0x%lx); %d shots 640x480, %d rounds, live period %d ms\n",
                qPrintable(work.path()), long(fs.f_type), o.frames, o.rounds, o.periodMs);

    // The day: GStreamer's moving ball as JPEGs, filed by the archive's store.
    const QString frames = work.filePath(QStringLiteral("frames"));
    QDir().mkpath(frames);
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"),
              {QStringLiteral("-q"), QStringLiteral("videotestsrc"),
               QStringLiteral("num-buffers=%1").arg(o.frames), QStringLiteral("pattern=ball"),
               QStringLiteral("!"), QStringLiteral("video/x-raw,width=640,height=480"),
               QStringLiteral("!"), QStringLiteral("jpegenc"), QStringLiteral("!"),
               QStringLiteral("multifilesink"),
               QStringLiteral("location=") + frames + QStringLiteral("/%05d.jpg")});
    gst.waitForFinished(-1);
    // Shot i is filed at minute i of the day, for example i = 75 at 01:15, so more than 1440 would
    // run past midnight.
    if (o.frames > 1440) {
        std::fprintf(stderr, "at most 1440 shots: one day\n");
        return 2;
    }
    ArchiveStore store(work.path());
    const QDate day(2026, 12, 13);
    for (int i = 0; i < o.frames; ++i) {
        QFile file(frames + QStringLiteral("/%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        file.open(QIODevice::ReadOnly);
        store.add({day, QTime(i / 60, i % 60)}, file.readAll(), QStringLiteral("bench"), 160);
    }
    const QString dayDirectory = store.dayDirectory(day);
    const QString live = work.filePath(QStringLiteral("live"));
    QDir().mkpath(live);
    // Built before the timing rounds but not started until the lateness phase, so the CPU figures
    // carry no live shots.
    LiveCycle cycle(live, o.periodMs);

    std::vector<double> ours, peer, oursWall, peerWall;
    std::vector<Run> lateAlone, lateOurs, latePeer;
    for (int round = 0; round < o.rounds; ++round) {
        // Which goes first alternates.
        for (int turn = 0; turn < 2; ++turn) {
            // Round 0 runs ours then peer, round 1 peer then ours, and so on.
            if ((turn == 0) == (round % 2 == 0)) {
                const Run run = runOurs(dayDirectory);
                ours.push_back(run.cpu);
                oursWall.push_back(run.wall);
                std::printf("  ours %8.3f CPU s %8.3f s\n", run.cpu, run.wall);
            } else {
                const Run run =
                    runPeer(frames, o.frames, work.filePath(QStringLiteral("peer.webm")));
                peer.push_back(run.cpu);
                peerWall.push_back(run.wall);
                std::printf("  peer %8.3f CPU s %8.3f s\n", run.cpu, run.wall);
            }
            // Flushed so progress shows even when stdout is a pipe.
            std::fflush(stdout);
        }
    }
    // Lateness: the live cycle over a window, alone, then with our encoder
    // and with the bare pipeline run back to back within it.
    const qint64 windowMs = qint64(o.windowSeconds) * 1000;
    for (int round = 0; round < o.rounds; ++round) {
        for (auto [runs, encoder] : {std::pair{&lateOurs, 0}, std::pair{&latePeer, 1}}) {
            QElapsedTimer window;
            window.start();
            cycle.start();
            int builds = 0;
            // Only whole builds run, so the last one can carry the window past windowMs. The
            // recorded wall time and lateness cover the real span.
            while (window.elapsed() < windowMs) {
                if (encoder == 0)
                    runOurs(dayDirectory);
                else
                    runPeer(frames, o.frames, work.filePath(QStringLiteral("peer.webm")));
                ++builds;
            }
            cycle.stop();
            // CPU is not measured here; wall holds the window's length.
            runs->push_back({0, double(window.elapsed()) / 1000, cycle.lateness()});
            std::printf("  live + %s: %d builds in %.1f s\n", encoder == 0 ? "ours" : "peer",
                        builds, double(window.elapsed()) / 1000);
            std::fflush(stdout);
        }
        // Each round measures ours, then peer, then the live cycle alone.
        lateAlone.push_back(runLiveAlone(cycle, int(windowMs)));
    }

    // Min, median and max to three decimals; the median is the upper one, as in median().
    auto summary = [](const std::vector<double>& v) {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return QStringLiteral("%1 / %2 / %3")
            .arg(s.front(), 0, 'f', 3)
            .arg(s[s.size() / 2], 0, 'f', 3)
            .arg(s.back(), 0, 'f', 3);
    };
    std::printf("CPU s (min / median / max)  ours %s   peer %s\n", qPrintable(summary(ours)),
                qPrintable(summary(peer)));
    std::printf("wall s (min / median / max) ours %s   peer %s\n", qPrintable(summary(oursWall)),
                qPrintable(summary(peerWall)));
    // The ratio of medians and the ratio of minima both compare our CPU to the bare pipeline's;
    // only the median ratio counts toward the goal.
    const double ratio = median(ours) / median(peer);
    const double minRatio =
        *std::min_element(ours.begin(), ours.end()) / *std::min_element(peer.begin(), peer.end());
    std::printf("CPU ratio ours / peer: median %.3f, min %.3f (goal <= 1.1)\n", ratio, minRatio);
    for (const auto& [name, runs] : {std::pair{"live alone", &lateAlone},
                                     std::pair{"live + ours (nice 19, SCHED_IDLE)", &lateOurs},
                                     std::pair{"live + peer (normal priority)", &latePeer}}) {
        const Late late = lateOf(*runs);
        std::printf("lateness %-36s max %4lld ms  p99 %4lld ms  (%zu shots)\n", name,
                    (long long)late.max, (long long)late.p99, late.shots);
    }
    const Late late = lateOf(lateOurs);
    // Goals: a median CPU ratio of at most 1.1 and no shot later than 100 ms while our encoder
    // runs. The exit code is 0 when met and 1 when missed.
    const bool met = ratio <= 1.1 && late.max <= 100;
    std::printf("%s\n", met ? "goals met" : "GOAL MISSED");
    return met ? 0 : 1;
}

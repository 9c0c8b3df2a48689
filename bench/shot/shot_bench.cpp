// Times every step of one shot as the live cycle runs it — the newest frame
// taken in the driver's format (I420, BT.601 in limited range, as a webcam
// delivers it, or with --format YUY2 the packed 4:2:2 most webcams deliver
// uncompressed) as full-range planes, the 24-bit bitmap built from them and
// written, jpgconv.jpg encoded from the same planes, the published JPEG
// (a copy or a scaled decode and encode), point.txt — against the floor:
// TurboJPEG compressing the frame's pixels in memory, and for 1/2..1/8
// decoding that JPEG scaled and compressing again; and against the floor with
// files: the shot's own TurboJPEG calls and file operations in plain C
// (shot_floor.c), which is what the goal is set against.
//
// The files go to a directory on the data directory's file system, and the
// same shots are also run on tmpfs (/dev/shm) for the wall-time comparison.
// CPU time is the process's (every thread), wall time the monotonic clock.
// With --shots N it instead runs N shots and prints the peak resident size
// after 100 and after N shots.
#include "base/AtomicFile.h"
#include "base/DataDirectory.h"
#include "base/EventLog.h"
#include "bench/shot/shot_floor.h"
#include "capture/BmpWriter.h"
#include "capture/FrameConverter.h"
#include "station/core/LiveShot.h"
#include "station/core/video/mVidProcessing.h"
#include "station/settings/SettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <turbojpeg.h>
#include <vector>

namespace {

constexpr int Quality = mVidProcessing::DefaultQuality;
constexpr double FilesGoal = 1.15;
constexpr double WallGoal = 1.5;

void check(bool ok, const char* what, const QString& error = QString())
{
    if (!ok) {
        std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(error));
        std::exit(EXIT_FAILURE);
    }
}

// One frame as a camera hands it over (I420 with gradients, blocks and some
// noise, so the encoder does realistic work), and the same picture as BGR
// pixels for the floor.
struct Frame
{
    int width = 0;
    int height = 0;
    GstSamplePtr sample;
    std::vector<unsigned char> bgr;
};

Frame makeFrame(int width, int height, GstVideoFormat format)
{
    Frame f;
    f.width = width;
    f.height = height;
    GstVideoInfo info;
    gst_video_info_set_format(&info, format, guint(width), guint(height));
    // Webcams use BT.601 at every size; GStreamer would assume BT.709 for HD.
    check(gst_video_colorimetry_from_string(&info.colorimetry, GST_VIDEO_COLORIMETRY_BT601),
          "colorimetry");
    GST_VIDEO_INFO_FPS_N(&info) = 30;
    GST_VIDEO_INFO_FPS_D(&info) = 1;
    GstBufferPtr buffer(gst_buffer_new_allocate(nullptr, info.size, nullptr));
    GstVideoFrame frame;
    check(gst_video_frame_map(&frame, &info, buffer.get(), GST_MAP_WRITE), "map frame");
    // Each component where the format keeps it: planes for I420, every
    // second or fourth byte of a row for packed 4:2:2.
    const auto sample = [&](int component, int col, int row) -> unsigned char& {
        auto* data = static_cast<unsigned char*>(GST_VIDEO_FRAME_COMP_DATA(&frame, component));
        return data[row * GST_VIDEO_FRAME_COMP_STRIDE(&frame, component) +
                    col * GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, component)];
    };
    std::uint32_t noise = 12345;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            noise = noise * 1103515245u + 12345u;
            const int n = static_cast<int>((noise >> 16) & 15);
            const bool block = ((col / 40) + (row / 30)) % 2 == 0;
            sample(0, col, row) = static_cast<unsigned char>(
                ((col + row) * 200 / (width + height)) + (block ? 40 : 0) + n);
        }
    // The same picture in both: chroma changes every two rows.
    const int chromaRows = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, 1);
    for (int row = 0; row < chromaRows; ++row)
        for (int col = 0; col < GST_VIDEO_FRAME_COMP_WIDTH(&frame, 1); ++col) {
            const int pictureRow = row * (height / chromaRows);
            sample(1, col, row) = static_cast<unsigned char>(64 + col * 128 / width);
            sample(2, col, row) = static_cast<unsigned char>(64 + (pictureRow / 2) * 128 / height);
        }
    gst_video_frame_unmap(&frame);
    GstCapsPtr caps(gst_video_info_to_caps(&info));
    f.sample.reset(gst_sample_new(buffer.get(), caps.get(), nullptr, nullptr));

    FrameConverter converter;
    const QImage bgr = converter.toPicture(f.sample.get());
    check(!bgr.isNull(), "convert frame");
    f.bgr.resize(static_cast<std::size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row)
        std::memcpy(f.bgr.data() + static_cast<std::size_t>(row) * width * 3,
                    bgr.constScanLine(row), static_cast<std::size_t>(width) * 3);
    return f;
}

// The in-memory floor, with its own handles and buffers kept across shots as ours are.
class Floor
{
public:
    Floor()
        : m_compressor(tjInitCompress()), m_decompressor(tjInitDecompress()),
          m_full(tjAlloc(static_cast<int>(tjBufSize(4096, 4096, TJSAMP_420)))),
          m_small(tjAlloc(static_cast<int>(tjBufSize(4096, 4096, TJSAMP_420)))),
          m_pixels(4096u * 4096u * 3u)
    {}
    ~Floor()
    {
        tjFree(m_small);
        tjFree(m_full);
        tjDestroy(m_decompressor);
        tjDestroy(m_compressor);
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    void shot(const Frame& f, int divisor)
    {
        unsigned long fullSize = tjBufSize(4096, 4096, TJSAMP_420);
        check(tjCompress2(m_compressor, f.bgr.data(), f.width, f.width * 3, f.height, TJPF_BGR,
                          &m_full, &fullSize, TJSAMP_420, Quality, TJFLAG_NOREALLOC) == 0,
              "floor compress");
        if (divisor == 1)
            return;
        const tjscalingfactor factor{1, divisor};
        const int w = TJSCALED(f.width, factor);
        const int h = TJSCALED(f.height, factor);
        check(tjDecompress2(m_decompressor, m_full, fullSize, m_pixels.data(), w, w * 3, h,
                            TJPF_BGR, 0) == 0,
              "floor decompress");
        unsigned long smallSize = tjBufSize(4096, 4096, TJSAMP_420);
        check(tjCompress2(m_compressor, m_pixels.data(), w, w * 3, h, TJPF_BGR, &m_small,
                          &smallSize, TJSAMP_420, Quality, TJFLAG_NOREALLOC) == 0,
              "floor recompress");
    }

private:
    tjhandle m_compressor;
    tjhandle m_decompressor;
    unsigned char* m_full;
    unsigned char* m_small;
    std::vector<unsigned char> m_pixels;
};

// The same TurboJPEG calls and file operations as a shot, in plain C, in a
// directory of its own beside ours. It takes the planes a grab hands over.
class FilesFloor
{
public:
    explicit FilesFloor(const QString& dir)
    {
        check(QDir().mkpath(dir), "floor directory", dir);
        m_floor = shot_floor_open(QFile::encodeName(dir).constData());
        check(m_floor != nullptr, "floor with files");
    }
    ~FilesFloor() { shot_floor_close(m_floor); }
    FilesFloor(const FilesFloor&) = delete;
    FilesFloor& operator=(const FilesFloor&) = delete;

    void shot(const FramePlanes& p, int divisor)
    {
        const shot_floor_planes planes{{p.data[0], p.data[1], p.data[2]},
                                       {p.stride[0], p.stride[1], p.stride[2]},
                                       p.width,
                                       p.height};
        check(shot_floor_run(m_floor, &planes, divisor) == 0, "floor with files",
              QString::fromLocal8Bit(shot_floor_error(m_floor)));
    }

private:
    shot_floor* m_floor = nullptr;
};

// One shot's steps in one directory, as Capturo::SaveFrameAsBitmap and
// LiveShot::run do them (without the wait for a frame).
class Shot
{
public:
    explicit Shot(const QString& dir)
        : m_dir(dir), m_bmp(dir + "/live.bmp"), m_live(dir + "/live.jpg"), m_store(dir),
          m_liveShot(dir, m_store)
    {}

    void run(const Frame& frame, int reduction)
    {
        const CapturedFrame captured = grab(frame);
        const QByteArray bitmap = writeBitmap(captured);
        const LiveShot::Outcome outcome = m_liveShot.run(
            m_bmp, m_live, reduction, QStringLiteral("屋上"), m_point, bitmap, captured.planes);
        check(outcome.encoded && outcome.published && outcome.pointWritten, "shot");
    }

    // The steps one by one, for --steps: the same work split at its seams.
    // As GstCaptureBackend::latestCapturedFrame: the planes, or a picture.
    CapturedFrame grab(const Frame& frame)
    {
        CapturedFrame captured = FrameConverter::toPlanes(frame.sample.get());
        if (captured.isNull())
            captured.picture = m_converter.toPicture(frame.sample.get());
        return captured;
    }
    QByteArray writeBitmap(const CapturedFrame& frame)
    {
        QByteArray bitmap = m_bmpWriter.encode(frame);
        QString error;
        check(AtomicFile::write(m_bmp, bitmap, 0644, &error, AtomicFile::Durability::Replaced),
              "bitmap", error);
        return bitmap;
    }
    void encode(const CapturedFrame& frame, const QByteArray& bitmap)
    {
        QString error;
        const QString path = m_dir + "/jpgconv.jpg";
        check(frame.planes.isNull() ? m_video.encodeBitmapData(bitmap, path, &error)
                                    : m_video.encodePlanes(frame.planes, path, &error),
              "encode", error);
    }
    void publish(int reduction)
    {
        QString error;
        check(m_video.reduceEncoded(m_live, reduction, &error), "publish", error);
    }
    void writePoint()
    {
        QString error;
        check(m_store.writePoint(m_point, PointKey::LiveCycle, &error), "point.txt", error);
    }

private:
    QString m_dir, m_bmp, m_live;
    SettingsStore m_store;
    LiveShot m_liveShot;
    PointInfo m_point;
    FrameConverter m_converter;
    BmpWriter m_bmpWriter;
    mVidProcessing m_video;
};

double clockMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct PerShot
{
    double cpu;
    double wall;
};

PerShot perShot(const std::function<void()>& step, int iterations)
{
    const double cpu = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    const double wall = clockMs(CLOCK_MONOTONIC);
    for (int i = 0; i < iterations; ++i)
        step();
    return {(clockMs(CLOCK_PROCESS_CPUTIME_ID) - cpu) / iterations,
            (clockMs(CLOCK_MONOTONIC) - wall) / iterations};
}

struct Spread
{
    double min, median, max;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// One clock's figures of the runs: &PerShot::cpu or &PerShot::wall.
std::vector<double> figuresOf(const std::vector<PerShot>& runs, double PerShot::*clock)
{
    std::vector<double> out;
    for (const PerShot& r : runs)
        out.push_back(r.*clock);
    return out;
}

QString spreadText(const Spread& s)
{
    return QString::asprintf("%6.3f %6.3f %6.3f", s.min, s.median, s.max);
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QString fileSystemOf(const QString& path)
{
    struct statfs info
    {};
    if (statfs(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("unknown");
    switch (static_cast<unsigned long>(info.f_type)) {
    case TMPFS_MAGIC:
        return QStringLiteral("tmpfs");
    case EXT4_SUPER_MAGIC:
        return QStringLiteral("ext4");
    case BTRFS_SUPER_MAGIC:
        return QStringLiteral("btrfs");
    case XFS_SUPER_MAGIC:
        return QStringLiteral("xfs");
    default:
        return QStringLiteral("0x%1").arg(static_cast<unsigned long>(info.f_type), 0, 16);
    }
}

struct Options
{
    QString dataDirectory = DataDirectory::defaultPath();
    int shots = 0;
    int rounds = 9;
    int iterations = 20;
    int onlyWidth = 0;
    int onlyReduction = -1;
    GstVideoFormat format = GST_VIDEO_FORMAT_I420;
    bool steps = false;
};

void printSteps(Shot& shot, const Frame& frame, int reduction, double floorMs, const Options& o)
{
    std::vector<double> grab, bitmap, encode, publish, point;
    CapturedFrame captured;
    QByteArray bytes;
    for (int r = 0; r < o.rounds; ++r) {
        grab.push_back(perShot(
                           [&] {
                               captured = {};
                               captured = shot.grab(frame);
                           },
                           o.iterations)
                           .cpu);
        // The last bitmap is let go first, as a shot does, so its buffer is reused.
        bitmap.push_back(perShot(
                             [&] {
                                 bytes = {};
                                 bytes = shot.writeBitmap(captured);
                             },
                             o.iterations)
                             .cpu);
        encode.push_back(perShot([&] { shot.encode(captured, bytes); }, o.iterations).cpu);
        publish.push_back(perShot([&] { shot.publish(reduction); }, o.iterations).cpu);
        point.push_back(perShot([&] { shot.writePoint(); }, o.iterations).cpu);
    }
    const double jpegSteps = spread(encode).median + spread(publish).median + spread(point).median;
    std::printf("    CPU ms per step (median): grab %.3f  bitmap %.3f  jpgconv %.3f  publish %.3f"
                "  point.txt %.3f; the last three alone %.2f x the floor\n",
                spread(grab).median, spread(bitmap).median, spread(encode).median,
                spread(publish).median, spread(point).median, jpegSteps / floorMs);
}

// Every figure of one row, per shot: the rounds of the four alternate.
struct Row
{
    std::vector<PerShot> ours, tmpfs, floor, files;
};

// The row's line; true when it meets the goals.
bool printRow(int width, int height, int divisor, const Row& row)
{
    const Spread oursCpu = spread(figuresOf(row.ours, &PerShot::cpu));
    const Spread floorCpu = spread(figuresOf(row.floor, &PerShot::cpu));
    const Spread filesCpu = spread(figuresOf(row.files, &PerShot::cpu));
    const Spread oursWall = spread(figuresOf(row.ours, &PerShot::wall));
    const Spread tmpfsWall = spread(figuresOf(row.tmpfs, &PerShot::wall));
    const double filesRatio = oursCpu.median / filesCpu.median;
    const double wallRatio = oursWall.median / tmpfsWall.median;
    std::printf("%4dx%-4d %-4s | %s | %s | %5.2f | %s | %5.2f %5.2f  | %s | %s | %5.2f %5.2f\n",
                width, height, qPrintable(QStringLiteral("1/%1").arg(divisor)),
                qPrintable(spreadText(oursCpu)), qPrintable(spreadText(floorCpu)),
                oursCpu.median / floorCpu.median, qPrintable(spreadText(filesCpu)),
                oursCpu.min / filesCpu.min, filesRatio, qPrintable(spreadText(oursWall)),
                qPrintable(spreadText(tmpfsWall)), oursWall.min / tmpfsWall.min, wallRatio);
    return filesRatio <= FilesGoal && wallRatio <= WallGoal;
}

// Ours on disk and on tmpfs, the floor in memory and the floor with files
// beside ours on disk.
struct Contenders
{
    Contenders(const QString& disk, const QString& memory)
        : onDisk(disk), inMemory(memory), files(disk + QStringLiteral("/floor"))
    {}
    Shot onDisk, inMemory;
    Floor floor;
    FilesFloor files;
};

Row measure(Contenders& c, const Frame& frame, const FramePlanes& planes, int reduction,
            const Options& o)
{
    const int divisor = mVidProcessing::divisorOf(reduction);
    for (int i = 0; i < 3; ++i) { // warm caches, buffers and files
        c.onDisk.run(frame, reduction);
        c.inMemory.run(frame, reduction);
        c.floor.shot(frame, divisor);
        c.files.shot(planes, divisor);
    }
    // Alternate the four so that drifting machine load hits all alike.
    Row row;
    for (int r = 0; r < o.rounds; ++r) {
        row.ours.push_back(perShot([&] { c.onDisk.run(frame, reduction); }, o.iterations));
        row.tmpfs.push_back(perShot([&] { c.inMemory.run(frame, reduction); }, o.iterations));
        row.floor.push_back(perShot([&] { c.floor.shot(frame, divisor); }, o.iterations));
        row.files.push_back(perShot([&] { c.files.shot(planes, divisor); }, o.iterations));
    }
    return row;
}

int ratios(const QString& disk, const QString& memory, const Options& o)
{
    std::printf("per shot, ms, min median max over %d rounds of %d shots\n", o.rounds,
                o.iterations);
    std::printf("%-9s %-4s | %-20s | %-20s | %5s | %-20s | %-12s | %-20s | %-20s | %s\n", "frame",
                "red", "ours CPU", "floor CPU (memory)", "ratio", "floor CPU with files",
                "ratio min,med", "ours wall (disk)", "ours wall (tmpfs)", "ratio min, median");
    Contenders c(disk, memory);
    bool withinGoal = true;
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 720}}) {
        if (o.onlyWidth > 0 && w != o.onlyWidth)
            continue;
        const Frame frame = makeFrame(w, h, o.format);
        // The full-range planes a grab hands over, for the floor with files.
        const CapturedFrame planes = FrameConverter::toPlanes(frame.sample.get());
        check(!planes.planes.isNull(), "planes of the frame");
        for (int reduction = 0; reduction < mVidProcessing::ReductionCount; ++reduction) {
            if (o.onlyReduction >= 0 && reduction != o.onlyReduction)
                continue;
            const int divisor = mVidProcessing::divisorOf(reduction);
            const Row row = measure(c, frame, planes.planes, reduction, o);
            withinGoal = printRow(w, h, divisor, row) && withinGoal;
            if (o.steps)
                printSteps(c.onDisk, frame, reduction,
                           spread(figuresOf(row.floor, &PerShot::cpu)).median, o);
        }
    }
    std::printf("goals: CPU ratio to the floor with files (median) <= %.2f and median wall ratio "
                "(disk / tmpfs) <= %.1f for every row: %s\n",
                FilesGoal, WallGoal, withinGoal ? "met" : "NOT met");
    return withinGoal ? EXIT_SUCCESS : EXIT_FAILURE;
}

int memoryUse(const QString& dir, int shots)
{
    Shot shot(dir);
    const Frame frame = makeFrame(640, 480, GST_VIDEO_FORMAT_I420);
    for (int i = 1; i <= shots; ++i) {
        shot.run(frame, i % mVidProcessing::ReductionCount);
        if (i == 100 || i == shots)
            std::printf("peak resident size after %6d shots: %ld KiB\n", i, peakRssKb());
    }
    return EXIT_SUCCESS;
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--steps") == 0) {
            o.steps = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        const char* value = argv[++i];
        if (std::strcmp(argv[i - 1], "--data-dir") == 0)
            o.dataDirectory = QString::fromLocal8Bit(value);
        else if (std::strcmp(argv[i - 1], "--shots") == 0)
            o.shots = std::atoi(value);
        else if (std::strcmp(argv[i - 1], "--rounds") == 0)
            o.rounds = std::max(1, std::atoi(value));
        else if (std::strcmp(argv[i - 1], "--iterations") == 0)
            o.iterations = std::max(1, std::atoi(value));
        else if (std::strcmp(argv[i - 1], "--width") == 0)
            o.onlyWidth = std::atoi(value);
        else if (std::strcmp(argv[i - 1], "--format") == 0)
            o.format = gst_video_format_from_string(value);
        else if (std::strcmp(argv[i - 1], "--reduction") == 0)
            o.onlyReduction = std::atoi(value);
    }
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    gstptr::ensureInitialised();
    // The station's log line per shot would time the terminal, not the shot.
    EventLog::setSink([](const QString&) {});
    const Options o = parse(argc, argv);
    check(o.format != GST_VIDEO_FORMAT_UNKNOWN, "--format",
          QStringLiteral("I420, YUY2, UYVY, ..."));
    // The shots' files go beside the station's own, on the same file system.
    check(QDir().mkpath(o.dataDirectory), "data directory", o.dataDirectory);
    QTemporaryDir disk(o.dataDirectory + "/shot_bench-XXXXXX");
    check(disk.isValid(), "directory in the data directory", disk.errorString());
    std::printf("frames in %s; files in %s (%s)\n", gst_video_format_to_string(o.format),
                qPrintable(disk.path()), qPrintable(fileSystemOf(disk.path())));
    if (o.shots > 0)
        return memoryUse(disk.path(), o.shots);
    QTemporaryDir memory(QStringLiteral("/dev/shm/shot_bench-XXXXXX"));
    check(memory.isValid(), "directory on /dev/shm", memory.errorString());
    std::printf("and in %s (%s) for the wall-time comparison\n", qPrintable(memory.path()),
                qPrintable(fileSystemOf(memory.path())));
    return ratios(disk.path(), memory.path(), o);
}

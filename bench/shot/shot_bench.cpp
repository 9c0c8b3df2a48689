// Times one shot's file steps (BMP -> jpgconv.jpg -> published JPEG, plus
// point.txt) through mVidProcessing against the floor: TurboJPEG compressing,
// scale-decoding and compressing the same pixels in memory. Prints the ratio
// per frame size and reduction. With --shots N it instead runs N shots and
// prints the peak resident size after 100 and after N shots.
#include "base/AtomicFile.h"
#include "station/core/video/mVidProcessing.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <turbojpeg.h>
#include <vector>

namespace {

constexpr int Quality = mVidProcessing::DefaultQuality;

struct Frame
{
    int width;
    int height;
    int pitch;
    std::vector<unsigned char> bmp; // the whole file: headers and bottom-up BGR rows
    const unsigned char* pixels() const { return bmp.data() + 54; }
};

void put(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A picture with smooth gradients, edges and some noise, closer to a camera
// frame than a flat colour, so the encoder does realistic work.
Frame makeFrame(int width, int height)
{
    Frame f{width, height, (width * 3 + 3) & ~3, {}};
    auto& b = f.bmp;
    b.reserve(54 + static_cast<std::size_t>(f.pitch) * height);
    b.push_back('B');
    b.push_back('M');
    put(b, 54 + f.pitch * height, 4);
    put(b, 0, 4);
    put(b, 54, 4);
    put(b, 40, 4);
    put(b, width, 4);
    put(b, height, 4);
    put(b, 1, 2);
    put(b, 24, 2);
    put(b, 0, 4);
    put(b, f.pitch * height, 4);
    put(b, 2835, 4);
    put(b, 2835, 4);
    put(b, 0, 4);
    put(b, 0, 4);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = static_cast<int>((noise >> 16) & 15);
            const bool block = ((x / 40) + (y / 30)) % 2 == 0;
            b.push_back(static_cast<unsigned char>((x * 255 / width + n) & 255));
            b.push_back(static_cast<unsigned char>((y * 255 / height + n) & 255));
            b.push_back(static_cast<unsigned char>(block ? 200 - n : 40 + n));
        }
        for (int pad = width * 3; pad < f.pitch; ++pad)
            b.push_back(0);
    }
    return f;
}

void check(bool ok, const char* what, const QString& error = QString())
{
    if (!ok) {
        std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(error));
        std::exit(EXIT_FAILURE);
    }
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

    void shot(const Frame& f, int divisor)
    {
        unsigned long fullSize = tjBufSize(4096, 4096, TJSAMP_420);
        check(tjCompress2(m_compressor, f.pixels(), f.width, f.pitch, f.height, TJPF_BGR, &m_full,
                          &fullSize, TJSAMP_420, Quality, TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC) == 0,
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

class Shot
{
public:
    explicit Shot(const QString& dir)
        : m_bmp(dir + "/frame.bmp"), m_work(dir + "/jpgconv.jpg"), m_live(dir + "/live.jpg"),
          m_point(dir + "/point.txt")
    {}

    void writeBitmap(const Frame& f)
    {
        QFile file(m_bmp);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "write bitmap");
        file.write(reinterpret_cast<const char*>(f.bmp.data()), static_cast<qint64>(f.bmp.size()));
    }

    void run(int reduction)
    {
        encode();
        reduce(reduction);
        writePoint();
    }
    void encode()
    {
        QString error;
        check(m_video.encodeBitmap(m_bmp, m_work, &error), "encodeBitmap", error);
    }
    void reduce(int reduction)
    {
        QString error;
        check(m_video.ReductJPEGFile(m_work, m_live, reduction, &error), "ReductJPEGFile", error);
    }
    void writePoint()
    {
        QString error;
        static const QByteArray point = "\"\x83\x4a\x83\x81\x83\x89\x90\xdd\x92\x75\x8f\xea\x8f\x8a"
                                        "=\",\"Roof\"\r\n\"\x8e\x42\x89\x65\x8e\x9e\x8d\x8f=\","
                                        "\"2026/12/12  08:05:00\"\r\n";
        check(AtomicFile::write(m_point, point, 0644, &error, AtomicFile::Durability::Replaced),
              "point.txt", error);
    }

private:
    mVidProcessing m_video;
    QString m_bmp, m_work, m_live, m_point;
};

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time of this thread, system calls included: on a shared machine it
// measures the work done, where wall time would mostly measure the neighbours.
double perShotMs(const std::function<void()>& step, int iterations)
{
    const double start = cpuMs();
    for (int i = 0; i < iterations; ++i)
        step();
    return (cpuMs() - start) / iterations;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QString scratchParent()
{
    return QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

int ratios(const QString& dir, int rounds, int iterations, int onlyWidth, int onlyReduction,
           bool steps)
{
    std::printf("%-10s %-9s %12s %12s %7s\n", "frame", "reduction", "ours ms", "floor ms", "ratio");
    Shot shot(dir);
    Floor floor;
    bool withinGoal = true;
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 720}}) {
        if (onlyWidth > 0 && w != onlyWidth)
            continue;
        const Frame frame = makeFrame(w, h);
        shot.writeBitmap(frame);
        for (int reduction = 0; reduction < mVidProcessing::ReductionCount; ++reduction) {
            if (onlyReduction >= 0 && reduction != onlyReduction)
                continue;
            const int divisor = mVidProcessing::divisorOf(reduction);
            std::vector<double> ours, base;
            for (int i = 0; i < 3; ++i) { // warm caches and buffers
                shot.run(reduction);
                floor.shot(frame, divisor);
            }
            // Alternate the two so that drifting machine load hits both alike.
            for (int r = 0; r < rounds; ++r) {
                ours.push_back(perShotMs([&] { shot.run(reduction); }, iterations));
                base.push_back(perShotMs([&] { floor.shot(frame, divisor); }, iterations));
            }
            const double ratio = median(ours) / median(base);
            withinGoal = withinGoal && ratio <= 1.3;
            std::printf("%4dx%-5d %-9s %12.3f %12.3f %7.3f\n", w, h,
                        divisor == 1 ? "1/1" : qPrintable(QStringLiteral("1/%1").arg(divisor)),
                        median(ours), median(base), ratio);
            if (steps) {
                std::vector<double> encode, reduce, point;
                for (int r = 0; r < rounds; ++r) {
                    encode.push_back(perShotMs([&] { shot.encode(); }, iterations));
                    reduce.push_back(perShotMs([&] { shot.reduce(reduction); }, iterations));
                    point.push_back(perShotMs([&] { shot.writePoint(); }, iterations));
                }
                std::printf("    steps: encodeBitmap %.3f  ReductJPEGFile %.3f  point.txt %.3f\n",
                            median(encode), median(reduce), median(point));
            }
        }
    }
    std::printf("goal: ratio <= 1.3 for every row: %s\n", withinGoal ? "met" : "NOT met");
    return withinGoal ? EXIT_SUCCESS : EXIT_FAILURE;
}

int memory(const QString& dir, int shots)
{
    Shot shot(dir);
    shot.writeBitmap(makeFrame(640, 480));
    for (int i = 1; i <= shots; ++i) {
        shot.run(i % mVidProcessing::ReductionCount);
        if (i == 100 || i == shots)
            std::printf("peak resident size after %6d shots: %ld KiB\n", i, peakRssKb());
    }
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv)
{
    int shots = 0;
    int rounds = 9;
    int iterations = 20;
    int onlyWidth = 0;
    int onlyReduction = -1;
    bool steps = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--steps") == 0) {
            steps = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        if (std::strcmp(argv[i], "--shots") == 0)
            shots = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--iterations") == 0)
            iterations = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--width") == 0)
            onlyWidth = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--reduction") == 0)
            onlyReduction = std::atoi(argv[++i]);
    }
    QTemporaryDir dir(scratchParent() + "/shot_bench-XXXXXX");
    check(dir.isValid(), "temporary directory");
    std::printf("files in %s\n", qPrintable(dir.path()));
    return shots > 0 ? memory(dir.path(), shots)
                     : ratios(dir.path(), rounds, iterations, onlyWidth, onlyReduction, steps);
}

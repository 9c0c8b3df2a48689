/*
 * Encodes BMP bytes or YUV planes to JPEG with TurboJPEG, and writes reduced copies of a JPEG by
 * decoding it at a power-of-two scale and re-encoding it. m_file holds a read file, m_jpeg the
 * last encoded picture, m_pixels the decoded pixels and m_reduced the reduced JPEG. Each buffer
 * keeps its capacity between shots, and the TurboJPEG handles are made on first use and kept.
 * reduceEncoded works on m_jpeg, so it needs an encode whose file was written; every encode clears
 * m_jpeg first.
 */
#include "station/core/video/mVidProcessing.h"

#include "base/AtomicFile.h"
#include "station/core/video/BmpFrame.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

namespace {

// Bounds on what a shot may allocate, far above any capture size: a damaged
// or hostile file is refused instead of exhausting memory.
constexpr off_t MaxInputBytes = off_t(1) << 30;
// 256 MiB; reserve also applies it to the encoder's worst-case output buffer.
constexpr std::size_t MaxDecodedBytes = std::size_t(1) << 28;

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The reduced picture keeps its source's chroma subsampling when it is one of
// the common ones; anything unusual is re-encoded as 4:2:0.
int reducedSampling(int sourceSampling)
{
    // Gray sources never reach this, since reduce picks TJSAMP_GRAY for them first.
    return sourceSampling == TJSAMP_444 || sourceSampling == TJSAMP_422 ? sourceSampling
                                                                        : TJSAMP_420;
}

QString tjError(tjhandle handle)
{
    // With a null handle TurboJPEG reports its last error not tied to a handle, which is how
    // ensureCompressor reports a failed init.
    return QString::fromLocal8Bit(tjGetErrorStr2(handle));
}

class ReadOnlyFd
{
public:
    // O_CLOEXEC keeps the descriptor out of any child started during a read; the destructor closes
    // it on every return path of readFile.
    explicit ReadOnlyFd(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {}
    ~ReadOnlyFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadOnlyFd(const ReadOnlyFd&) = delete;
    ReadOnlyFd& operator=(const ReadOnlyFd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

void mVidProcessing::TjDeleter::operator()(void* handle) const
{
    tjDestroy(handle);
}

void mVidProcessing::TjBufferDeleter::operator()(unsigned char* buffer) const
{
    tjFree(buffer);
}

void mVidProcessing::Bytes::resize(std::size_t bytes)
{
    if (bytes > capacity) {
        // The buffer only grows: a smaller request keeps the old allocation and just lowers size.
        // A new allocation is left uninitialised and does not keep the old contents.
        data = std::make_unique_for_overwrite<unsigned char[]>(bytes);
        capacity = bytes;
    }
    size = bytes;
}

mVidProcessing::mVidProcessing() = default;
mVidProcessing::~mVidProcessing() = default;

void mVidProcessing::setQuality(int quality)
{
    // A quality of 0 becomes 1, and 150 becomes 100.
    m_quality = std::clamp(quality, 1, 100);
}

int mVidProcessing::divisorOf(int reduction)
{
    // Index 2 gives divisor 4; an index outside 0 to ReductionCount - 1 gives 0, which callers
    // treat as invalid.
    return reduction >= 0 && reduction < ReductionCount ? 1 << reduction : 0;
}

bool mVidProcessing::encodeBitmap(const QString& bmpPath, const QString& jpgPath, QString* error)
{
    // Cleared first so that a failed read or encode leaves no earlier picture for reduceEncoded.
    m_jpeg.size = 0;
    if (!readFile(bmpPath, error))
        return false;
    if (encodeFrame(m_file.data.get(), m_file.size, jpgPath, error))
        return true;
    // readFile's messages already name the path, so only encode errors get the BMP path prefixed.
    if (error)
        *error = bmpPath + QStringLiteral(": ") + *error;
    return false;
}

bool mVidProcessing::encodeBitmapData(const QByteArray& bmp, const QString& jpgPath, QString* error)
{
    // The frame points into these bytes, which only have to live through this call.
    return encodeFrame(reinterpret_cast<const unsigned char*>(bmp.constData()),
                       static_cast<std::size_t>(bmp.size()), jpgPath, error);
}

// The pixels are read where they lie in the bitmap, bottom-up rows and BGR
// order as they are: TurboJPEG takes both directly, so no copy is made.
bool mVidProcessing::encodeFrame(const unsigned char* bmp, std::size_t size, const QString& jpgPath,
                                 QString* error)
{
    m_jpeg.size = 0;
    const auto frame = BmpFrame::parse(bmp, size, error);
    if (!frame || !ensureCompressor(error))
        return false;
    const int format = frame->bytesPerPixel == 4 ? TJPF_BGRX : TJPF_BGR;
    const int flags = frame->bottomUp ? TJFLAG_BOTTOMUP : 0;
    // Every bitmap is encoded at 4:2:0 with m_quality; TJFLAG_BOTTOMUP lets TurboJPEG read the
    // rows in file order.
    if (!compress(frame->pixels, frame->width, frame->pitch, frame->height, format, TJSAMP_420,
                  flags, m_jpeg, error))
        return false;
    return writeEncoded(jpgPath, error);
}

bool mVidProcessing::encodePlanes(const FramePlanes& planes, const QString& jpgPath, QString* error)
{
    m_jpeg.size = 0;
    if (planes.isNull())
        return fail(error, QStringLiteral("no picture"));
    // Only planes of even width and height are taken, since they are encoded as 4:2:0.
    if (!planes.hasEvenSize())
        return fail(error, QStringLiteral("planes of odd size"));
    if (!ensureCompressor(error) ||
        !reserve(m_jpeg, planes.width, planes.height, TJSAMP_420, error))
        return false;
    const unsigned char* data[3] = {planes.data[0], planes.data[1], planes.data[2]};
    const int strides[3] = {planes.stride[0], planes.stride[1], planes.stride[2]};
    unsigned char* target = m_jpeg.data.get();
    // The encoder gets the whole reserved capacity and, with TJFLAG_NOREALLOC, writes into it in
    // place; size comes back as the JPEG's length.
    unsigned long size = m_jpeg.capacity;
    if (tjCompressFromYUVPlanes(m_compressor.get(), data, planes.width, strides, planes.height,
                                TJSAMP_420, &target, &size, m_quality, TJFLAG_NOREALLOC) != 0)
        return fail(error, tjError(m_compressor.get()));
    m_jpeg.size = size;
    return writeEncoded(jpgPath, error);
}

bool mVidProcessing::writeEncoded(const QString& jpgPath, QString* error)
{
    if (writeJpeg(jpgPath, m_jpeg, error))
        return true;
    // The file is what the next steps stand for: without it there is no encoded picture.
    m_jpeg.size = 0;
    return false;
}

bool mVidProcessing::ReductJPEGFile(const QString& src, const QString& dst, int reduction,
                                    QString* error)
{
    // Checked first so an invalid index costs no file read.
    if (divisorOf(reduction) == 0)
        return fail(error, QStringLiteral("reduction index %1 is not 0..3").arg(reduction));
    return readFile(src, error) &&
           reduce(m_file.data.get(), m_file.size, src, dst, reduction, error);
}

bool mVidProcessing::reduceEncoded(const QString& dst, int reduction, QString* error)
{
    if (divisorOf(reduction) == 0)
        return fail(error, QStringLiteral("reduction index %1 is not 0..3").arg(reduction));
    // Zero also follows an encode whose file could not be written.
    if (m_jpeg.size == 0)
        return fail(error, QStringLiteral("no picture was encoded"));
    return reduce(m_jpeg.data.get(), m_jpeg.size, QStringLiteral("encoded picture"), dst, reduction,
                  error);
}

bool mVidProcessing::reduce(const unsigned char* jpeg, std::size_t size, const QString& what,
                            const QString& dst, int reduction, QString* error)
{
    const int divisor = divisorOf(reduction);
    if (!ensureDecompressor(error))
        return false;

    // Even a plain copy checks that the source is a JPEG, so that a damaged
    // working file never replaces a good published picture.
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(m_decompressor.get(), jpeg, static_cast<unsigned long>(size), &width,
                            &height, &subsampling, &colorspace) != 0)
        return fail(error, what + QStringLiteral(": ") + tjError(m_decompressor.get()));
    // With divisor 1 the source bytes are written unchanged, with no decode or re-encode, so no
    // quality is lost.
    if (divisor == 1) {
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(jpeg),
                                                         static_cast<qsizetype>(size));
        return AtomicFile::write(dst, bytes, 0644, error, AtomicFile::Durability::Replaced);
    }

    // The scaled decode is the reduction: TurboJPEG decodes straight to the
    // smaller size, so the full-size pixels are never rebuilt.
    const tjscalingfactor factor{1, divisor};
    // TJSCALED rounds up: 1920 x 1080 at divisor 4 gives 480 x 270, and a width of 1001 at divisor
    // 8 gives 126.
    const int scaledWidth = TJSCALED(width, factor);
    const int scaledHeight = TJSCALED(height, factor);
    const bool gray = colorspace == TJCS_GRAY;
    const int format = gray ? TJPF_GRAY : TJPF_BGR;
    const int pitch = scaledWidth * tjPixelSize[format];
    const std::size_t decodedBytes =
        static_cast<std::size_t>(pitch) * static_cast<std::size_t>(scaledHeight);
    // At 480 x 270 in BGR the pitch is 1440 and decodedBytes is 388800, far below the cap.
    if (decodedBytes > MaxDecodedBytes)
        return fail(error, what + QStringLiteral(": picture is too large"));
    m_pixels.resize(decodedBytes);
    // A truncated or corrupt source ends here (libjpeg's warnings count as
    // failures), so half a picture is never published.
    if (tjDecompress2(m_decompressor.get(), jpeg, static_cast<unsigned long>(size),
                      m_pixels.data.get(), scaledWidth, pitch, scaledHeight, format, 0) != 0)
        return fail(error, what + QStringLiteral(": ") + tjError(m_decompressor.get()));
    if (!ensureCompressor(error))
        return false;
    // A gray source stays gray; colour sources keep 4:4:4 or 4:2:2 and otherwise get 4:2:0.
    const int outSampling = gray ? TJSAMP_GRAY : reducedSampling(subsampling);
    // Flags are 0 because the decoded buffer is top-down. On failure the reason compress stored is
    // prefixed with what.
    if (!compress(m_pixels.data.get(), scaledWidth, pitch, scaledHeight, format, outSampling, 0,
                  m_reduced, error))
        return fail(error, what + QStringLiteral(": ") + (error ? *error : QString()));
    return writeJpeg(dst, m_reduced, error);
}

bool mVidProcessing::readFile(const QString& path, QString* error)
{
    ReadOnlyFd fd(path);
    struct stat info;
    // A failed open and a failed fstat both report errno's text with the path.
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return fail(error,
                    path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    // A pipe or device is never read, and st_size is a usable length only for a regular file.
    if (!S_ISREG(info.st_mode))
        return fail(error, path + QStringLiteral(": not a regular file"));
    if (info.st_size > MaxInputBytes)
        return fail(error, path + QStringLiteral(": file is too large"));
    // The buffer keeps its capacity, so shots of one size read without allocating.
    m_file.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < m_file.size) {
        const ssize_t n = ::read(fd.get(), m_file.data.get() + done, m_file.size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(error,
                        path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break; // the file shrank while we read it; parse what is there
        done += static_cast<std::size_t>(n);
    }
    // Trims size to what was read; the capacity stays for the next shot.
    m_file.resize(done);
    // Also covers a file that was emptied before the first read.
    if (m_file.size == 0)
        return fail(error, path + QStringLiteral(": empty file"));
    return true;
}

bool mVidProcessing::ensureCompressor(QString* error)
{
    if (!m_compressor)
        m_compressor.reset(tjInitCompress());
    // The handle is made once and reused; a failed init is tried again on the next call.
    return m_compressor ? true : fail(error, QStringLiteral("JPEG encoder: ") + tjError(nullptr));
}

bool mVidProcessing::ensureDecompressor(QString* error)
{
    if (!m_decompressor)
        m_decompressor.reset(tjInitDecompress());
    return m_decompressor ? true : fail(error, QStringLiteral("JPEG decoder: ") + tjError(nullptr));
}

bool mVidProcessing::compress(const unsigned char* pixels, int width, int pitch, int height,
                              int pixelFormat, int subsampling, int flags, JpegBuffer& out,
                              QString* error)
{
    // reserve gives at least tjBufSize bytes, so with TJFLAG_NOREALLOC the encoder never needs
    // more room.
    if (!reserve(out, width, height, subsampling, error))
        return false;
    unsigned char* target = out.data.get();
    unsigned long size = out.capacity;
    if (tjCompress2(m_compressor.get(), pixels, width, pitch, height, pixelFormat, &target, &size,
                    subsampling, m_quality, flags | TJFLAG_NOREALLOC) != 0)
        return fail(error, tjError(m_compressor.get()));
    out.size = size;
    return true;
}

// The worst case size is reserved up front and the encoder is told never to
// reallocate, so the buffer is reused from shot to shot.
bool mVidProcessing::reserve(JpegBuffer& out, int width, int height, int subsampling,
                             QString* error)
{
    out.size = 0;
    const unsigned long needed = tjBufSize(width, height, subsampling);
    // tjBufSize returns -1 for sizes it cannot handle; the cap also keeps the int cast for tjAlloc
    // in range.
    if (needed == static_cast<unsigned long>(-1) || needed > MaxDecodedBytes)
        return fail(error, QStringLiteral("picture is too large"));
    if (needed > out.capacity) {
        // The old buffer is released through tjFree as the new one takes its place.
        out.data.reset(tjAlloc(static_cast<int>(needed)));
        // On failure capacity drops to 0, so the next call allocates afresh.
        out.capacity = out.data ? needed : 0;
        if (!out.data)
            return fail(error, QStringLiteral("out of memory"));
    }
    return true;
}

bool mVidProcessing::writeJpeg(const QString& path, const JpegBuffer& jpeg, QString* error)
{
    // fromRawData wraps the buffer without copying; only jpeg.size bytes are written, never the
    // spare capacity.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(jpeg.data.get()),
                                                     static_cast<qsizetype>(jpeg.size));
    return AtomicFile::write(path, bytes, 0644, error, AtomicFile::Durability::Replaced);
}

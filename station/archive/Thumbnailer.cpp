/*
 * Makes archive thumbnails and checks JPEGs with TurboJPEG. decode() reads the header, refuses
 * pictures over MaxDecodedPixels, and decompresses at the scale decodeDivisor() picks into the
 * reused m_decoded buffer; make() then averages that down to the exact width into m_resized and
 * compresses the result. The codec handles are made on first use and kept for the object's life,
 * so one Thumbnailer serves many shots. checkQuickly() reads the header and the last two bytes
 * only, while check() decodes the whole picture.
 */
#include "station/archive/Thumbnailer.h"

#include <algorithm>
#include <turbojpeg.h>

namespace {

// Far above any camera: a damaged header must not make us allocate gigabytes.
constexpr long long MaxDecodedPixels = 1LL << 26;

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString tjError(void* handle)
{
    return QString::fromLocal8Bit(tjGetErrorStr2(handle));
}

// Each target pixel is the mean of the source pixels its area covers (the
// scale is at most 2:1 after the scaled decode, so this stays cheap).
void averageDown(const unsigned char* src, int srcWidth, int srcHeight, unsigned char* dst,
                 int dstWidth, int dstHeight, int channels)
{
    // Ranges come from integer division: 320 columns to 200 gives x = 1 the columns 1 to 2, as
    // 200/200 = 1 and 640/200 = 3; max() keeps each range at least one pixel wide.
    for (int y = 0; y < dstHeight; ++y) {
        const int y0 = y * srcHeight / dstHeight;
        const int y1 = std::max(y0 + 1, (y + 1) * srcHeight / dstHeight);
        for (int x = 0; x < dstWidth; ++x) {
            const int x0 = x * srcWidth / dstWidth;
            const int x1 = std::max(x0 + 1, (x + 1) * srcWidth / dstWidth);
            for (int c = 0; c < channels; ++c) {
                unsigned sum = 0;
                for (int sy = y0; sy < y1; ++sy)
                    for (int sx = x0; sx < x1; ++sx)
                        sum += src[(sy * srcWidth + sx) * channels + c];
                const unsigned count = unsigned((y1 - y0) * (x1 - x0));
                // Adding count/2 rounds to the nearest value: four pixels summing 10 give 3, not
                // 2.
                dst[(y * dstWidth + x) * channels + c] =
                    static_cast<unsigned char>((sum + count / 2) / count);
            }
        }
    }
}

} // namespace

void Thumbnailer::TjDeleter::operator()(void* handle) const
{
    tjDestroy(handle);
}

Thumbnailer::Thumbnailer() = default;
Thumbnailer::~Thumbnailer() = default;

int Thumbnailer::decodeDivisor(int sourceWidth, int width)
{
    int divisor = 1;
    // Keeps the largest candidate whose scaled width still reaches width: for 1280 and 160, 1/8
    // gives 160, so 8; for 200, 1/8 gives 160 and 1/4 gives 320, so 4. When even 1/2 is too
    // narrow, 1 stays.
    for (int candidate : {2, 4, 8}) {
        const tjscalingfactor factor{1, candidate};
        if (TJSCALED(sourceWidth, factor) >= width)
            divisor = candidate;
    }
    return divisor;
}

bool Thumbnailer::ensureHandles(QString* error)
{
    // Made once and reused; a failed creation is tried again on the next call.
    if (!m_decompressor)
        m_decompressor.reset(tjInitDecompress());
    if (!m_compressor)
        m_compressor.reset(tjInitCompress());
    if (!m_decompressor || !m_compressor)
        return fail(error, QStringLiteral("JPEG codec: ") + tjError(nullptr));
    return true;
}

bool Thumbnailer::decode(const QByteArray& jpeg, int width, Decoded* decoded, QString* error)
{
    if (!ensureHandles(error))
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const auto size = static_cast<unsigned long>(jpeg.size());
    int subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(m_decompressor.get(), bytes, size, &decoded->sourceWidth,
                            &decoded->sourceHeight, &subsampling, &colorspace) != 0)
        return fail(error, tjError(m_decompressor.get()));
    // The product is taken in 64 bits; 1 << 26 is 67,108,864 pixels.
    if (static_cast<long long>(decoded->sourceWidth) * decoded->sourceHeight > MaxDecodedPixels)
        return fail(error, QStringLiteral("picture is too large"));

    const tjscalingfactor factor{1, decodeDivisor(decoded->sourceWidth, width)};
    decoded->width = TJSCALED(decoded->sourceWidth, factor);
    decoded->height = TJSCALED(decoded->sourceHeight, factor);
    decoded->gray = colorspace == TJCS_GRAY;
    const int format = decoded->gray ? TJPF_GRAY : TJPF_RGB;
    // The buffer is reused between calls and sized for the scaled picture in one or three
    // channels.
    m_decoded.resize(static_cast<std::size_t>(decoded->width) * decoded->height *
                     tjPixelSize[format]);
    // Warnings of a truncated or damaged file count as failures, so a
    // half-grey picture is never taken for a good one.
    if (tjDecompress2(m_decompressor.get(), bytes, size, m_decoded.data(), decoded->width, 0,
                      decoded->height, format, 0) != 0)
        return fail(error, tjError(m_decompressor.get()));
    return true;
}

bool Thumbnailer::checkQuickly(const QByteArray& jpeg, int* width, int* height, QString* error)
{
    if (!ensureHandles(error))
        return false;
    int subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(
            m_decompressor.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()),
            static_cast<unsigned long>(jpeg.size()), width, height, &subsampling, &colorspace) != 0)
        return fail(error, tjError(m_decompressor.get()));
    if (!jpeg.endsWith(QByteArrayLiteral("\xff\xd9")))
        return fail(error, QStringLiteral("no end of image: the file is cut short"));
    return true;
}

bool Thumbnailer::check(const QByteArray& jpeg, int* width, int* height, QString* error)
{
    Decoded decoded;
    // Width 1 makes decodeDivisor choose 8 for any picture, the cheapest decode that still reads
    // all the data.
    if (!decode(jpeg, 1, &decoded, error))
        return false;
    *width = decoded.sourceWidth;
    *height = decoded.sourceHeight;
    return true;
}

bool Thumbnailer::make(const QByteArray& jpeg, int width, QByteArray* thumbnail, QString* error)
{
    if (width < 1)
        return fail(error, QStringLiteral("thumbnail width %1 is not positive").arg(width));
    Decoded decoded;
    if (!decode(jpeg, width, &decoded, error))
        return false;
    const int format = decoded.gray ? TJPF_GRAY : TJPF_RGB;
    const int channels = tjPixelSize[format];
    // Never enlarged: a shot decoded 120 wide and asked for at 160 stays 120.
    const int targetWidth = std::min(width, decoded.width);
    // The height keeps the proportions, rounded: 320×180 (1280×720 at 1/4) for 200 gives (180·200
    // + 160) / 320 = 113, and never less than 1.
    const int targetHeight =
        std::max(1, int((static_cast<long long>(decoded.height) * targetWidth + decoded.width / 2) /
                        decoded.width));
    const unsigned char* pixels = m_decoded.data();
    // At the exact size the decoded pixels are compressed as they are, with no copy.
    if (targetWidth != decoded.width || targetHeight != decoded.height) {
        m_resized.resize(static_cast<std::size_t>(targetWidth) * targetHeight * channels);
        averageDown(m_decoded.data(), decoded.width, decoded.height, m_resized.data(), targetWidth,
                    targetHeight, channels);
        pixels = m_resized.data();
    }

    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // Grey pictures are written with grey sampling and colour ones with 4:2:0; tjCompress2
    // allocates out, which is freed on both paths.
    if (tjCompress2(m_compressor.get(), pixels, targetWidth, 0, targetHeight, format, &out,
                    &outSize, decoded.gray ? TJSAMP_GRAY : TJSAMP_420, Quality, 0) != 0) {
        tjFree(out);
        return fail(error, tjError(m_compressor.get()));
    }
    *thumbnail = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
    tjFree(out);
    return true;
}

#include "capture/FrameConverter.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// A video frame mapped for the length of one conversion.
class MappedFrame
{
public:
    MappedFrame(GstVideoInfo* info, GstBuffer* buffer, GstMapFlags flags)
        : m_mapped(gst_video_frame_map(&m_frame, info, buffer, flags))
    {}
    ~MappedFrame()
    {
        if (m_mapped)
            gst_video_frame_unmap(&m_frame);
    }
    MappedFrame(const MappedFrame&) = delete;
    MappedFrame& operator=(const MappedFrame&) = delete;

    bool isMapped() const { return m_mapped; }
    GstVideoFrame* get() { return &m_frame; }

private:
    GstVideoFrame m_frame{};
    bool m_mapped;
};

// The sample a frame's planes point into, kept mapped for as long as the frame lives.
class MappedSample
{
public:
    MappedSample(GstSample* sample, GstVideoInfo* info)
        : m_sample(gst_sample_ref(sample)),
          m_frame(info, gst_sample_get_buffer(sample), GST_MAP_READ)
    {}
    bool isMapped() const { return m_frame.isMapped(); }
    GstVideoFrame* frame() { return m_frame.get(); }

private:
    GstSamplePtr m_sample;
    MappedFrame m_frame;
};

// A camera's limited range (luma 16..235, chroma 16..240 around 128) is
// stretched to the full range a JPEG's YCbCr and a bitmap's BGR are read in:
// value' = (value - offset) * 255 / span + centre, rounded half up.
struct RangeStretch
{
    int offset;
    int span;
    int centre;
    // The same in 16-bit fixed point, round(2 * (value - offset) * factor
    // / 32768): exact for all 256 values with these factors.
    short factor;
};

constexpr RangeStretch LumaStretch{16, 219, 0, 19077};
constexpr RangeStretch ChromaStretch{128, 224, 128, 18651};

using RangeTable = std::array<unsigned char, 256>;

constexpr int floorDivide(int numerator, int denominator)
{
    return numerator >= 0 ? numerator / denominator
                          : -((-numerator + denominator - 1) / denominator);
}

constexpr RangeTable rangeTable(const RangeStretch& r)
{
    RangeTable table{};
    for (int value = 0; value < 256; ++value) {
        const int scaled =
            floorDivide((value - r.offset) * 255 * 2 + r.span, 2 * r.span) + r.centre;
        table[std::size_t(value)] = static_cast<unsigned char>(std::clamp(scaled, 0, 255));
    }
    return table;
}

constexpr RangeTable LumaToFull = rangeTable(LumaStretch);
constexpr RangeTable ChromaToFull = rangeTable(ChromaStretch);

#if defined(__x86_64__)
// Thirty-two samples a step where the CPU has AVX2 (a table look-up per
// sample takes twice as long); returns how many it did, the rest go through
// the table. Saturating packs clamp to 0..255 and undo the unpacks' order.
[[gnu::target("avx2")]] int stretchRowAvx2(const unsigned char* in, unsigned char* out, int count,
                                           const RangeStretch& r)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i offset = _mm256_set1_epi16(short(r.offset));
    const __m256i factor = _mm256_set1_epi16(r.factor);
    const __m256i centre = _mm256_set1_epi16(short(r.centre));
    int done = 0;
    for (; done + 32 <= count; done += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done));
        __m256i low = _mm256_sub_epi16(_mm256_unpacklo_epi8(bytes, zero), offset);
        __m256i high = _mm256_sub_epi16(_mm256_unpackhi_epi8(bytes, zero), offset);
        low = _mm256_add_epi16(_mm256_mulhrs_epi16(_mm256_slli_epi16(low, 1), factor), centre);
        high = _mm256_add_epi16(_mm256_mulhrs_epi16(_mm256_slli_epi16(high, 1), factor), centre);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), _mm256_packus_epi16(low, high));
    }
    return done;
}

bool hasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

void stretchRow(const unsigned char* in, unsigned char* out, int count, const RangeStretch& r,
                const RangeTable& table)
{
    int done = 0;
#if defined(__x86_64__)
    if (hasAvx2())
        done = stretchRowAvx2(in, out, count, r);
#endif
    for (; done < count; ++done)
        out[done] = table[in[done]];
}

// JPEG's own matrix, BT.601, which webcams use at every size, and an even
// size, which 4:2:0 planes need. Anything else takes the full conversion.
bool hasJpegMatrixAndEvenSize(const GstVideoInfo& info)
{
    const GstVideoColorMatrix matrix = info.colorimetry.matrix;
    return GST_VIDEO_INFO_WIDTH(&info) % 2 == 0 && GST_VIDEO_INFO_HEIGHT(&info) % 2 == 0 &&
           (matrix == GST_VIDEO_COLOR_MATRIX_BT601 || matrix == GST_VIDEO_COLOR_MATRIX_UNKNOWN);
}

bool isPlanar420(GstVideoFormat format)
{
    return format == GST_VIDEO_FORMAT_I420 || format == GST_VIDEO_FORMAT_YV12;
}

// Packed 4:2:2, as most webcams deliver frames uncompressed: where Y0, Cb, Y1
// and Cr lie in each four bytes of two pixels.
struct Packed422Layout
{
    int y0, cb, y1, cr;
};

std::optional<Packed422Layout> packed422LayoutOf(GstVideoFormat format)
{
    switch (format) {
    case GST_VIDEO_FORMAT_YUY2:
        return Packed422Layout{0, 1, 2, 3};
    case GST_VIDEO_FORMAT_UYVY:
        return Packed422Layout{1, 0, 3, 2};
    case GST_VIDEO_FORMAT_YVYU:
        return Packed422Layout{0, 3, 2, 1};
    default:
        return std::nullopt;
    }
}

// Plane order Y, Cb, Cr whatever order the format stores them in.
std::array<int, 3> componentPlanes(const GstVideoInfo& info)
{
    return {GST_VIDEO_INFO_COMP_PLANE(&info, 0), GST_VIDEO_INFO_COMP_PLANE(&info, 1),
            GST_VIDEO_INFO_COMP_PLANE(&info, 2)};
}

FramePlanes planesOf(GstVideoFrame* frame, const GstVideoInfo& info)
{
    FramePlanes planes;
    const std::array<int, 3> order = componentPlanes(info);
    for (std::size_t i = 0; i < 3; ++i) {
        planes.data[i] =
            static_cast<const unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(frame, order[i]));
        planes.stride[i] = GST_VIDEO_FRAME_PLANE_STRIDE(frame, order[i]);
    }
    planes.width = GST_VIDEO_INFO_WIDTH(&info);
    planes.height = GST_VIDEO_INFO_HEIGHT(&info);
    return planes;
}

void stretchPlane(const unsigned char* source, int sourceStride, unsigned char* target, int width,
                  int height, bool luma)
{
    for (int row = 0; row < height; ++row)
        stretchRow(source + std::ptrdiff_t(row) * sourceStride,
                   target + std::ptrdiff_t(row) * width, width, luma ? LumaStretch : ChromaStretch,
                   luma ? LumaToFull : ChromaToFull);
}

// A frame of its own, the three planes packed one after the other, and
// where to write them.
struct PlanesToFill
{
    CapturedFrame frame;
    std::array<unsigned char*, 3> data{};
};

PlanesToFill planesToFill(int width, int height)
{
    const int chromaWidth = width / 2;
    const std::size_t lumaBytes = std::size_t(width) * std::size_t(height);
    const std::size_t chromaBytes = std::size_t(chromaWidth) * std::size_t(height / 2);
    auto bytes = std::make_shared_for_overwrite<unsigned char[]>(lumaBytes + 2 * chromaBytes);
    PlanesToFill out;
    out.data = {bytes.get(), bytes.get() + lumaBytes, bytes.get() + lumaBytes + chromaBytes};
    FramePlanes& planes = out.frame.planes;
    planes.data = {out.data[0], out.data[1], out.data[2]};
    planes.stride = {width, chromaWidth, chromaWidth};
    planes.width = width;
    planes.height = height;
    out.frame.keeper = std::move(bytes);
    return out;
}

// One pass over the planes into a packed copy in full range.
CapturedFrame stretchedPlanes(const FramePlanes& source)
{
    PlanesToFill out = planesToFill(source.width, source.height);
    for (std::size_t i = 0; i < 3; ++i) {
        const bool luma = i == 0;
        stretchPlane(source.data[i], source.stride[i], out.data[i],
                     luma ? source.width : source.width / 2,
                     luma ? source.height : source.height / 2, luma);
    }
    return std::move(out.frame);
}

#if defined(__x86_64__)
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i lowBytesOf(__m256i v)
{
    return _mm256_and_si256(v, _mm256_set1_epi16(0x00FF));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i highBytesOf(__m256i v)
{
    return _mm256_srli_epi16(v, 8);
}

// Packs the 16-bit words of a and b into bytes in their order: the pack
// works within each 128-bit half, the permute puts the halves back.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i packInOrder(__m256i a, __m256i b)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load32(const unsigned char* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// Sixteen pixel pairs of both rows a step where the CPU has AVX2 (the
// scalar loop takes four times as long); returns how many pairs it did.
// Luma is the low or the high byte of each 16-bit word, chroma the other;
// the byte mean rounds half up as the scalar one does.
[[gnu::target("avx2")]] int splitRowPairAvx2(const unsigned char* top, const unsigned char* bottom,
                                             bool lumaInLowByte, int pairs, unsigned char* lumaTop,
                                             unsigned char* lumaBottom, unsigned char* firstChroma,
                                             unsigned char* secondChroma)
{
    int done = 0;
    for (; done + 16 <= pairs; done += 16) {
        const __m256i t0 = load32(top + 4 * done);
        const __m256i t1 = load32(top + 4 * done + 32);
        const __m256i b0 = load32(bottom + 4 * done);
        const __m256i b1 = load32(bottom + 4 * done + 32);
        const __m256i m0 = _mm256_avg_epu8(t0, b0);
        const __m256i m1 = _mm256_avg_epu8(t1, b1);
        __m256i lumaOfTop, lumaOfBottom, means;
        if (lumaInLowByte) {
            lumaOfTop = packInOrder(lowBytesOf(t0), lowBytesOf(t1));
            lumaOfBottom = packInOrder(lowBytesOf(b0), lowBytesOf(b1));
            means = packInOrder(highBytesOf(m0), highBytesOf(m1));
        } else {
            lumaOfTop = packInOrder(highBytesOf(t0), highBytesOf(t1));
            lumaOfBottom = packInOrder(highBytesOf(b0), highBytesOf(b1));
            means = packInOrder(lowBytesOf(m0), lowBytesOf(m1));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lumaTop + 2 * done), lumaOfTop);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lumaBottom + 2 * done), lumaOfBottom);
        // The means alternate first and second chroma: split them apart.
        const __m256i split = packInOrder(lowBytesOf(means), highBytesOf(means));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(firstChroma + done),
                         _mm256_castsi256_si128(split));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(secondChroma + done),
                         _mm256_extracti128_si256(split, 1));
    }
    return done;
}

#endif

// Splits two rows of packed 4:2:2 into two luma rows and one row of each
// chroma, the chroma of the two rows averaged: JPEG's 4:2:0 sits between them.
void splitRowPair(const unsigned char* top, const unsigned char* bottom, const Packed422Layout& at,
                  int pairs, unsigned char* lumaTop, unsigned char* lumaBottom, unsigned char* cb,
                  unsigned char* cr)
{
    int done = 0;
#if defined(__x86_64__)
    if (hasAvx2()) {
        const bool cbFirst = at.cb < at.cr;
        done = splitRowPairAvx2(top, bottom, at.y0 == 0, pairs, lumaTop, lumaBottom,
                                cbFirst ? cb : cr, cbFirst ? cr : cb);
    }
#endif
    for (int i = done; i < pairs; ++i) {
        const unsigned char* t = top + 4 * i;
        const unsigned char* b = bottom + 4 * i;
        lumaTop[2 * i] = t[at.y0];
        lumaTop[2 * i + 1] = t[at.y1];
        lumaBottom[2 * i] = b[at.y0];
        lumaBottom[2 * i + 1] = b[at.y1];
        cb[i] = static_cast<unsigned char>((t[at.cb] + b[at.cb] + 1) >> 1);
        cr[i] = static_cast<unsigned char>((t[at.cr] + b[at.cr] + 1) >> 1);
    }
}

// One pass over a packed 4:2:2 frame into 4:2:0 planes, stretched to full
// range where the camera's range is limited.
CapturedFrame planesFromPacked422(const unsigned char* data, int stride, int width, int height,
                                  const Packed422Layout& layout, bool limitedRange)
{
    PlanesToFill out = planesToFill(width, height);
    const int chromaWidth = width / 2;
    for (int row = 0; row < height; row += 2) {
        const unsigned char* top = data + std::ptrdiff_t(row) * stride;
        unsigned char* luma = out.data[0] + std::ptrdiff_t(row) * width;
        unsigned char* cb = out.data[1] + std::ptrdiff_t(row / 2) * chromaWidth;
        unsigned char* cr = out.data[2] + std::ptrdiff_t(row / 2) * chromaWidth;
        splitRowPair(top, top + stride, layout, chromaWidth, luma, luma + width, cb, cr);
        if (!limitedRange)
            continue;
        stretchRow(luma, luma, 2 * width, LumaStretch, LumaToFull);
        stretchRow(cb, cb, chromaWidth, ChromaStretch, ChromaToFull);
        stretchRow(cr, cr, chromaWidth, ChromaStretch, ChromaToFull);
    }
    return std::move(out.frame);
}

} // namespace

CapturedFrame FrameConverter::toPlanes(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    if (!gst_sample_get_buffer(sample) || !caps || !gst_video_info_from_caps(&info, caps) ||
        !hasJpegMatrixAndEvenSize(info))
        return {};
    const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&info);
    const std::optional<Packed422Layout> packed = packed422LayoutOf(format);
    if (!isPlanar420(format) && !packed)
        return {};
    auto mapped = std::make_shared<MappedSample>(sample, &info);
    if (!mapped->isMapped())
        return {};
    const bool limitedRange = info.colorimetry.range != GST_VIDEO_COLOR_RANGE_0_255;
    if (packed) {
        GstVideoFrame* frame = mapped->frame();
        return planesFromPacked422(
            static_cast<const unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0)),
            GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0), GST_VIDEO_INFO_WIDTH(&info),
            GST_VIDEO_INFO_HEIGHT(&info), *packed, limitedRange);
    }
    const FramePlanes planes = planesOf(mapped->frame(), info);
    if (limitedRange)
        return stretchedPlanes(planes);
    return {QImage(), planes, std::move(mapped)};
}

QImage FrameConverter::toPicture(GstSample* sample)
{
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    GstVideoInfo in;
    if (!buffer || !caps || !gst_video_info_from_caps(&in, caps))
        return {};
    const int width = GST_VIDEO_INFO_WIDTH(&in);
    const int height = GST_VIDEO_INFO_HEIGHT(&in);
    QImage picture(width, height, QImage::Format_BGR888);
    if (picture.isNull())
        return {};

    GstVideoInfo out;
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGR, guint(width), guint(height));
    // The converter changes the pixels' format only, never timing or shape.
    GST_VIDEO_INFO_FPS_N(&out) = GST_VIDEO_INFO_FPS_N(&in);
    GST_VIDEO_INFO_FPS_D(&out) = GST_VIDEO_INFO_FPS_D(&in);
    GST_VIDEO_INFO_PAR_N(&out) = GST_VIDEO_INFO_PAR_N(&in);
    GST_VIDEO_INFO_PAR_D(&out) = GST_VIDEO_INFO_PAR_D(&in);
    GST_VIDEO_INFO_INTERLACE_MODE(&out) = GST_VIDEO_INFO_INTERLACE_MODE(&in);
    out.stride[0] = int(picture.bytesPerLine());
    out.size = gsize(picture.sizeInBytes());

    if (!m_converter || !gst_video_info_is_equal(&in, &m_in) || m_outStride != out.stride[0]) {
        // One thread and no dithering: the conversion runs on the caller's
        // thread, and a picture that is encoded as JPEG next gains nothing
        // from dither noise.
        GstStructure* config = gst_structure_new(
            "config", GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD,
            GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
        m_converter.reset(gst_video_converter_new(&in, &out, config));
        m_in = in;
        m_outStride = out.stride[0];
        if (!m_converter)
            return {};
    }

    MappedFrame source(&in, buffer, GST_MAP_READ);
    GstBufferPtr target(gst_buffer_new_wrapped_full(GstMemoryFlags(0), picture.bits(), out.size, 0,
                                                    out.size, nullptr, nullptr));
    MappedFrame dest(&out, target.get(), GST_MAP_WRITE);
    if (!source.isMapped() || !dest.isMapped())
        return {};
    gst_video_converter_frame(m_converter.get(), source.get(), dest.get());
    return picture;
}

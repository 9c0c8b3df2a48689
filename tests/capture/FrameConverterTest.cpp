/*
 * Tests FrameConverter::toPlanes, which turns a GStreamer sample into a CapturedFrame of three
 * separate 8-bit planes or returns a null frame when it declines the format. makeSample builds a
 * raw sample of any format, size and colorimetry and fills it through a Painter. The parameterised
 * cases encode accepted planes with BmpWriter, decode the bitmap back, and compare it, within a
 * tolerance, to what FrameConverter::toPicture makes of the same sample. The remaining tests pin
 * exact bytes: limited-range values stretched to full range, full-range planar data used in place,
 * and packed 4:2:2 split into planes with each pair of chroma rows averaged.
 */
#include "capture/FrameConverter.h"

#include "capture/BmpWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A raw frame as a driver hands it over. Chroma changes smoothly, so the
// picture does not hinge on how each converter fills in the chroma between
// its samples; luma has hard edges, which both must keep.
void paintPattern(GstVideoFrame& frame)
{
    // Stepping by each component's pixel stride lets one painter fill planar formats and packed
    // ones, where a component's neighbouring samples lie several bytes apart.
    for (guint c = 0; c < GST_VIDEO_FRAME_N_COMPONENTS(&frame); ++c) {
        auto* data = static_cast<guint8*>(GST_VIDEO_FRAME_COMP_DATA(&frame, c));
        const int stride = GST_VIDEO_FRAME_COMP_STRIDE(&frame, c);
        const int step = GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, c);
        for (int y = 0; y < GST_VIDEO_FRAME_COMP_HEIGHT(&frame, c); ++y)
            for (int x = 0; x < GST_VIDEO_FRAME_COMP_WIDTH(&frame, c); ++x)
                data[y * stride + x * step] = c == 0
                                                  ? guint8(((x / 8 + y / 8) % 2 ? 200 : 40) + x % 5)
                                                  : guint8(c == 1 ? 60 + x * 4 : 190 - y * 4);
    }
}

using Painter = std::function<void(GstVideoFrame&)>;

GstSamplePtr makeSample(GstVideoFormat format, const char* colorimetry, int width, int height,
                        const Painter& paint = paintPattern)
{
    // GStreamer must be initialised before any video-info or caps call.
    gstptr::ensureInitialised();
    GstVideoInfo info;
    // This fills in plane layout, buffer size and a default colorimetry; a null colorimetry, as in
    // the Rgb case, keeps that default.
    gst_video_info_set_format(&info, format, guint(width), guint(height));
    if (colorimetry) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void.
        EXPECT_TRUE(gst_video_colorimetry_from_string(&info.colorimetry, colorimetry));
    }
    GstBufferPtr buffer(gst_buffer_new_allocate(nullptr, info.size, nullptr));
    GstVideoFrame frame;
    EXPECT_TRUE(gst_video_frame_map(&frame, &info, buffer.get(), GST_MAP_WRITE));
    paint(frame);
    // The frame is unmapped before the buffer goes into a sample; gst_sample_new takes its own
    // references to buffer and caps.
    gst_video_frame_unmap(&frame);
    GstCapsPtr caps(gst_video_info_to_caps(&info));
    return GstSamplePtr(gst_sample_new(buffer.get(), caps.get(), nullptr, nullptr));
}

// Returns the worst per-channel difference over all pixels, 0 for identical images; it walks a's
// size, so callers check that both sizes match first.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()),
                                std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
        }
    return largest;
}

// One toPlanes case. planes says whether toPlanes should accept the frame, and the default size is
// even in both directions.
struct PlanesCase
{
    const char* name;
    GstVideoFormat format;
    const char* colorimetry;
    bool planes;
    QSize size = QSize(34, 26);
    // The two round the matrix differently and fill in chroma differently;
    // a packed frame's chroma of two rows is also averaged into one, which
    // the pattern's Cr, 4 steps a row, shows as up to 3 more in red.
    int tolerance = 6;
};

void PrintTo(const PlanesCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameConverterPlanes : public ::testing::TestWithParam<PlanesCase>
{};

} // namespace

// Where a frame is taken as planes, the bitmap made from them shows what
// GStreamer's own conversion shows; every other frame is left to that conversion.
TEST_P(FrameConverterPlanes, TakesOnlyWhatAJpegHoldsAndMatchesTheConversion)
{
    const PlanesCase c = GetParam();
    const GstSamplePtr sample =
        makeSample(c.format, c.colorimetry, c.size.width(), c.size.height());
    const CapturedFrame frame = FrameConverter::toPlanes(sample.get());
    // The case fixes whether a null frame is expected; declined frames have nothing more to
    // compare.
    ASSERT_EQ(!frame.isNull(), c.planes);
    if (!c.planes)
        return;
    EXPECT_EQ(frame.size(), c.size);

    BmpWriter writer;
    // Going through the BMP encoder and back compares what is actually written, not just the
    // planes.
    const QImage fromPlanes = BmpWriter::pictureOf(writer.encode(frame));
    FrameConverter converter;
    const QImage converted = converter.toPicture(sample.get());
    ASSERT_EQ(fromPlanes.size(), converted.size());
    EXPECT_LE(largestDifference(fromPlanes, converted), c.tolerance);
}

// As the cases expect, 4:2:0 and packed 4:2:2 frames with even sizes, under the BT601 colorimetry
// or the full-range variant, are taken as planes. BT709, odd sizes, packed 4:4:4 (v308) and RGB
// are declined.
INSTANTIATE_TEST_SUITE_P(
    , FrameConverterPlanes,
    ::testing::Values(
        PlanesCase{"I420LimitedRange", GST_VIDEO_FORMAT_I420, GST_VIDEO_COLORIMETRY_BT601, true},
        PlanesCase{"Yv12ChromaSwapped", GST_VIDEO_FORMAT_YV12, GST_VIDEO_COLORIMETRY_BT601, true},
        PlanesCase{"I420FullRangeFromJpeg", GST_VIDEO_FORMAT_I420, "1:4:0:0", true},
        PlanesCase{"Bt709NeedsTheConversion", GST_VIDEO_FORMAT_I420, GST_VIDEO_COLORIMETRY_BT709,
                   false},
        PlanesCase{"PackedYuy2", GST_VIDEO_FORMAT_YUY2, GST_VIDEO_COLORIMETRY_BT601, true,
                   QSize(34, 26), 9},
        PlanesCase{"PackedUyvy", GST_VIDEO_FORMAT_UYVY, GST_VIDEO_COLORIMETRY_BT601, true,
                   QSize(34, 26), 9},
        PlanesCase{"PackedYvyuFullRange", GST_VIDEO_FORMAT_YVYU, "1:4:0:0", true, QSize(34, 26), 9},
        PlanesCase{"PackedOddSizeNeedsTheConversion", GST_VIDEO_FORMAT_YUY2,
                   GST_VIDEO_COLORIMETRY_BT601, false, QSize(34, 25)},
        PlanesCase{"Packed444NeedsTheConversion", GST_VIDEO_FORMAT_v308,
                   GST_VIDEO_COLORIMETRY_BT601, false},
        PlanesCase{"OddSizeNeedsTheConversion", GST_VIDEO_FORMAT_I420, GST_VIDEO_COLORIMETRY_BT601,
                   false, QSize(33, 25)},
        PlanesCase{"Rgb", GST_VIDEO_FORMAT_RGB, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameConverter, FullRangePlanesAreUsedWhereTheyLie)
{
    // Full-range colorimetry, so there is nothing to stretch.
    const GstSamplePtr sample = makeSample(GST_VIDEO_FORMAT_I420, "1:4:0:0", 16, 8);
    CapturedFrame frame = FrameConverter::toPlanes(sample.get());
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
    // The test expects plane 0 to point straight into the sample's buffer memory, not at a copy;
    // the sample outlives the frame for the whole test.
    EXPECT_EQ(frame.planes.data[0], map.data);
    gst_buffer_unmap(buffer, &map);
}

TEST(FrameConverter, LimitedRangeIsStretchedToFullRange)
{
    // Indexing by x alone assumes a pixel stride of 1, which holds for each plane of planar I420.
    const auto at = [](GstVideoFrame& frame, int component, int x, int y) -> guint8& {
        auto* data = static_cast<guint8*>(GST_VIDEO_FRAME_COMP_DATA(&frame, component));
        return data[y * GST_VIDEO_FRAME_COMP_STRIDE(&frame, component) + x];
    };
    // A 2x2 I420 frame has one Cb and one Cr sample, so each chroma value maps to a single output
    // byte.
    const GstSamplePtr sample = makeSample(GST_VIDEO_FORMAT_I420, GST_VIDEO_COLORIMETRY_BT601, 2, 2,
                                           [&](GstVideoFrame& frame) {
                                               at(frame, 0, 0, 0) = 16;
                                               at(frame, 0, 1, 0) = 235;
                                               at(frame, 0, 0, 1) = 0;
                                               at(frame, 0, 1, 1) = 255;
                                               at(frame, 1, 0, 0) = 240;
                                               at(frame, 2, 0, 0) = 18;
                                           });

    const CapturedFrame frame = FrameConverter::toPlanes(sample.get());
    ASSERT_FALSE(frame.isNull());
    const FramePlanes& p = frame.planes;
    // Luma is stretched by 255/219 from 16: 16 becomes 0 and 235 becomes 255.
    EXPECT_EQ(p.data[0][0], 0);
    EXPECT_EQ(p.data[0][1], 255);
    EXPECT_EQ(p.data[0][p.stride[0]], 0);       // below black stays black
    EXPECT_EQ(p.data[0][p.stride[0] + 1], 255); // above white stays white
    // Cb 240 stretches to 112*255/224+128 = 255.5, clamped to 255.
    EXPECT_EQ(p.data[1][0], 255);
    // Cr 18 gives 128-125.22 = 2.78, which rounds to 3.
    EXPECT_EQ(p.data[2][0], 3); // -125.2 from the centre
}

// Every sample value, in rows long enough for the vector path and with a
// tail for the table, comes out as the rounded stretch says.
TEST(FrameConverter, EveryLimitedRangeValueStretchesExactly)
{
    const int width = 270; // 8 blocks of 32 and 14 more; chroma 4 blocks and 7
    // Each plane is filled with consecutive values wrapping at 256. Luma's 4 rows of 270 and
    // chroma's 2 rows of 135 both exceed 256 samples, so every byte value is tested in each plane.
    const auto value = [](int x, int y, int width) { return guint8((x + y * width) % 256); };
    const GstSamplePtr sample = makeSample(
        GST_VIDEO_FORMAT_I420, GST_VIDEO_COLORIMETRY_BT601, width, 4, [&](GstVideoFrame& frame) {
            for (int c = 0; c < 3; ++c) {
                auto* data = static_cast<guint8*>(GST_VIDEO_FRAME_COMP_DATA(&frame, c));
                const int stride = GST_VIDEO_FRAME_COMP_STRIDE(&frame, c);
                const int w = GST_VIDEO_FRAME_COMP_WIDTH(&frame, c);
                for (int y = 0; y < GST_VIDEO_FRAME_COMP_HEIGHT(&frame, c); ++y)
                    for (int x = 0; x < w; ++x)
                        data[y * stride + x] = value(x, y, w);
            }
        });
    const CapturedFrame frame = FrameConverter::toPlanes(sample.get());
    ASSERT_FALSE(frame.isNull());
    const auto expected = [](int v, bool luma) {
        // Luma scales by 255/219 above 16 and chroma by 255/224 around 128. floor(x+0.5) rounds
        // halves up: luma 17 gives 1.16, which becomes 1, and chroma 128 stays 128.
        const double full = luma ? (v - 16) * 255.0 / 219.0 : (v - 128) * 255.0 / 224.0 + 128;
        return std::clamp(int(std::floor(full + 0.5)), 0, 255);
    };
    for (int c = 0; c < 3; ++c) {
        // I420 chroma is half width rounded up and half height: 135 by 2 here.
        const int w = c == 0 ? width : (width + 1) / 2;
        const int h = c == 0 ? 4 : 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int in = value(x, y, w);
                // ASSERT stops at the first wrong byte instead of reporting hundreds.
                ASSERT_EQ(frame.planes.data[c][y * frame.planes.stride[c] + x],
                          expected(in, c == 0))
                    << "plane " << c << " value " << in;
            }
    }
}

// A webcam's packed 4:2:2, in each byte order: luma as it lies, and each
// chroma sample the rounded mean of the two rows it stands for.
TEST(FrameConverter, PackedFrameIsSplitWithTheChromaOfEachTwoRowsAveraged)
{
    const int width = 70; // 35 pixel pairs: both the vector path and the scalar tail
    const auto value = [](int component, int x, int y) {
        // Chroma changes from row to row, so a wrong pairing of rows in the average would show.
        return guint8(component == 0 ? (x * 3 + y * 50) % 256
                                     : (component == 1 ? 40 + x * 5 + y : 250 - x * 3 - y * 2));
    };
    const auto paint = [&](GstVideoFrame& frame) {
        for (int c = 0; c < 3; ++c) {
            auto* data = static_cast<guint8*>(GST_VIDEO_FRAME_COMP_DATA(&frame, c));
            const int stride = GST_VIDEO_FRAME_COMP_STRIDE(&frame, c);
            // In packed 4:2:2, all three components share one plane at different offsets and pixel
            // strides; the GstVideoFrame macros hide which byte order the format uses.
            const int step = GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, c);
            for (int y = 0; y < GST_VIDEO_FRAME_COMP_HEIGHT(&frame, c); ++y)
                for (int x = 0; x < GST_VIDEO_FRAME_COMP_WIDTH(&frame, c); ++x)
                    data[y * stride + x * step] = value(c, x, y);
        }
    };
    for (const GstVideoFormat format :
         {GST_VIDEO_FORMAT_YUY2, GST_VIDEO_FORMAT_UYVY, GST_VIDEO_FORMAT_YVYU}) {
        SCOPED_TRACE(gst_video_format_to_string(format));
        // Full-range colorimetry leaves values unstretched, so the output bytes can be compared
        // with the painted ones directly.
        const GstSamplePtr sample = makeSample(format, "1:4:0:0", width, 4, paint);
        const CapturedFrame frame = FrameConverter::toPlanes(sample.get());
        ASSERT_FALSE(frame.isNull());
        const FramePlanes& p = frame.planes;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(p.data[0][y * p.stride[0] + x], value(0, x, y)) << x << "," << y;
        // The output chroma planes are half width and, unlike the 4:2:2 input, half height.
        for (int c = 1; c < 3; ++c)
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < width / 2; ++x)
                    ASSERT_EQ(p.data[c][y * p.stride[c] + x],
                              (value(c, x, 2 * y) + value(c, x, 2 * y + 1) + 1) / 2)
                        << "chroma " << c << " at " << x << "," << y;
    }

    // Limited range: the same split, then the same stretch as for planes.
    const GstSamplePtr limited =
        makeSample(GST_VIDEO_FORMAT_YUY2, GST_VIDEO_COLORIMETRY_BT601, 2, 2, [](GstVideoFrame& f) {
            auto* bytes = static_cast<guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&f, 0));
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&f, 0);
            const guint8 top[4] = {16, 240, 235, 18}; // Y0 Cb Y1 Cr
            const guint8 bottom[4] = {0, 240, 255, 18};
            std::copy(top, top + 4, bytes);
            // The second row starts one stride into the plane; its Cb and Cr equal the first
            // row's, so their mean is still 240 and 18.
            std::copy(bottom, bottom + 4, bytes + stride);
        });
    const CapturedFrame frame = FrameConverter::toPlanes(limited.get());
    ASSERT_FALSE(frame.isNull());
    const FramePlanes& p = frame.planes;
    EXPECT_EQ(p.data[0][0], 0);
    EXPECT_EQ(p.data[0][1], 255);
    EXPECT_EQ(p.data[0][p.stride[0]], 0);
    EXPECT_EQ(p.data[0][p.stride[0] + 1], 255);
    EXPECT_EQ(p.data[1][0], 255);
    EXPECT_EQ(p.data[2][0], 3);
}

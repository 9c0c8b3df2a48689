#include "capture/FrameConverter.h"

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

} // namespace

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

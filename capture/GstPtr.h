/*
 * Gives each GStreamer or GLib type the capture code holds a std::unique_ptr alias whose deleter
 * calls the matching release function, so leaving a scope releases the reference.
 * Reference-counted types get their unref function, and owned values (GError, strings, structures,
 * video converters) get their free function.
 */
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>
#include <memory>

// Owning pointers for the GStreamer and GLib objects the capture code holds,
// so that every reference taken is released on every path.
namespace gstptr {

struct ObjectUnref
{
    // Taking gpointer lets this one deleter serve every GstObject-derived alias: element, bus,
    // pad, device and device monitor.
    void operator()(gpointer object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
struct SampleUnref
{
    // std::unique_ptr never calls its deleter on a null pointer, so these deleters only ever
    // receive objects that are owned.
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct BufferUnref
{
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};
struct CapsUnref
{
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct MessageUnref
{
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct ErrorFree
{
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree
{
    void operator()(gchar* text) const { g_free(text); }
};
struct StructureFree
{
    void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};
struct ConverterFree
{
    void operator()(GstVideoConverter* converter) const { gst_video_converter_free(converter); }
};

// gst_init() exactly once per process.
void ensureInitialised();

} // namespace gstptr

using GstElementPtr = std::unique_ptr<GstElement, gstptr::ObjectUnref>;
using GstBusPtr = std::unique_ptr<GstBus, gstptr::ObjectUnref>;
using GstPadPtr = std::unique_ptr<GstPad, gstptr::ObjectUnref>;
using GstDevicePtr = std::unique_ptr<GstDevice, gstptr::ObjectUnref>;
using GstDeviceMonitorPtr = std::unique_ptr<GstDeviceMonitor, gstptr::ObjectUnref>;
using GstSamplePtr = std::unique_ptr<GstSample, gstptr::SampleUnref>;
using GstBufferPtr = std::unique_ptr<GstBuffer, gstptr::BufferUnref>;
using GstCapsPtr = std::unique_ptr<GstCaps, gstptr::CapsUnref>;
using GstMessagePtr = std::unique_ptr<GstMessage, gstptr::MessageUnref>;
using GErrorPtr = std::unique_ptr<GError, gstptr::ErrorFree>;
using GCharPtr = std::unique_ptr<gchar, gstptr::GFree>;
using GstStructurePtr = std::unique_ptr<GstStructure, gstptr::StructureFree>;
using GstVideoConverterPtr = std::unique_ptr<GstVideoConverter, gstptr::ConverterFree>;

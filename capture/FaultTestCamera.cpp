/*
 * Implements the fault test camera as three GObject types: a provider whose probe lists one device
 * while the directory is set and the camera is not gone, a device that creates the source, and a
 * source bin wrapping a live videotestsrc and a capsfilter. A buffer probe on the test pattern's
 * pad asks SourceState for the mode, reread at most every ControlReadMs, and passes, drops, ends
 * or fails each frame. The change to READY fails while the node is missing. applyControl both
 * reads the mode and creates or removes the node, so probing, streaming and the application's
 * timer each keep the node in step with the control file.
 */
#include "capture/FaultTestCamera.h"

#include "capture/CapturedFrame.h"
#include "capture/GstPtr.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <utility>

namespace {

enum class Mode
{
    Run,
    Freeze,
    Error,
    Eos,
    Gone
};

QString nodeIn(const QString& directory)
{
    return QDir(directory).filePath(QStringLiteral("video"));
}

// Reads the control file and makes the node follow it: present unless the
// camera is gone.
Mode applyControl(const QString& directory)
{
    QFile control(QDir(directory).filePath(QStringLiteral("control")));
    QString word;
    if (control.open(QIODevice::ReadOnly))
        word = QString::fromUtf8(control.read(64)).simplified().section(QLatin1Char(' '), 0, 0);
    const Mode mode = word == QLatin1String("freeze")  ? Mode::Freeze
                      : word == QLatin1String("error") ? Mode::Error
                      : word == QLatin1String("eos")   ? Mode::Eos
                      : word == QLatin1String("gone")  ? Mode::Gone
                                                       : Mode::Run;
    const QString node = nodeIn(directory);
    if (mode == Mode::Gone) {
        QFile::remove(node);
    } else if (!QFileInfo::exists(node)) {
        QFile created(node);
        // A node that cannot be created makes the camera count as gone, as if unplugged.
        if (!created.open(QIODevice::WriteOnly))
            return Mode::Gone;
    }
    return mode;
}

// What one source element knows; its streaming thread reads the control
// file at most every ControlReadMs.
struct SourceState
{
    QString directory;
    std::mutex mutex;
    Mode mode = Mode::Run;
    qint64 readAtNs = 0;
    bool failed = false;

    // Rereads the control file when it was never read (readAtNs 0) or ControlReadMs have passed; a
    // frame 150 ms after the last read reuses the cached mode. The same lock guards failed, which
    // onBuffer sets.
    Mode current()
    {
        std::lock_guard lock(mutex);
        const qint64 now = CapturedFrame::monotonicNs();
        if (readAtNs == 0 || now - readAtNs >= qint64(FaultTestCamera::ControlReadMs) * 1'000'000) {
            mode = applyControl(directory);
            readAtNs = now;
        }
        return mode;
    }
};

} // namespace

// GObject types in C style: a source bin, its device and the provider.
extern "C" {

typedef struct
{
    GstBin parent;
    SourceState* state;
} HalvexFaultSource;

typedef struct
{
    GstBinClass parent_class;
} HalvexFaultSourceClass;

typedef struct
{
    GstDevice parent;
    gchar* directory;
} HalvexFaultDevice;

typedef struct
{
    GstDeviceClass parent_class;
} HalvexFaultDeviceClass;

typedef struct
{
    GstDeviceProvider parent;
} HalvexFaultProvider;

typedef struct
{
    GstDeviceProviderClass parent_class;
} HalvexFaultProviderClass;

G_DEFINE_TYPE(HalvexFaultSource, halvex_fault_source, GST_TYPE_BIN)
G_DEFINE_TYPE(HalvexFaultDevice, halvex_fault_device, GST_TYPE_DEVICE)
G_DEFINE_TYPE(HalvexFaultProvider, halvex_fault_provider, GST_TYPE_DEVICE_PROVIDER)
}

namespace {

GstCaps* cameraCaps()
{
    // What most webcams deliver uncompressed.
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "YUY2", "width", G_TYPE_INT,
                               320, "height", G_TYPE_INT, 240, "framerate", GST_TYPE_FRACTION, 30,
                               1, nullptr);
}

// Every frame passes here on its way out of the camera.
GstPadProbeReturn onBuffer(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* self = reinterpret_cast<HalvexFaultSource*>(data);
    SourceState& state = *self->state;
    const Mode mode = state.current();
    switch (mode) {
    case Mode::Run:
        return GST_PAD_PROBE_OK;
    case Mode::Freeze:
        // Dropping without an error leaves the pipeline playing with no frames arriving.
        return GST_PAD_PROBE_DROP;
    case Mode::Eos:
        // The source's loop ends its stream on this return, as at the end of a file.
        gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_EOS;
        return GST_PAD_PROBE_HANDLED;
    case Mode::Error:
    case Mode::Gone: {
        bool first = false;
        {
            std::lock_guard lock(state.mutex);
            // Only the first failing buffer posts an error; later ones just return GST_FLOW_ERROR,
            // until the next change to READY clears failed.
            first = !std::exchange(state.failed, true);
        }
        // As v4l2src reports a failed read, or a device unplugged under it.
        if (first && mode == Mode::Gone)
            GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Could not read from resource."),
                              ("poll error 1: No such device (19)"));
        else if (first)
            GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Could not read from resource."),
                              ("fault test camera: read error"));
        gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
        return GST_PAD_PROBE_HANDLED;
    }
    }
    return GST_PAD_PROBE_OK;
}

GstStateChangeReturn changeSourceState(GstElement* element, GstStateChange transition)
{
    auto* self = reinterpret_cast<HalvexFaultSource*>(element);
    if (transition == GST_STATE_CHANGE_NULL_TO_READY) {
        {
            // Clearing the read time and failed makes a reopened camera read the control file at
            // once and able to post a new error.
            std::lock_guard lock(self->state->mutex);
            self->state->readAtNs = 0;
            self->state->failed = false;
        }
        // Called for its side effect: applyControl creates or removes the node before the
        // existence check below.
        self->state->current();
        const QString node = nodeIn(self->state->directory);
        // As v4l2src opening a node that is not there.
        if (!QFileInfo::exists(node)) {
            GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                              ("Cannot identify device '%s'.", QFile::encodeName(node).constData()),
                              ("No such file or directory"));
            return GST_STATE_CHANGE_FAILURE;
        }
    }
    // Every transition, including a successful READY, continues through the bin's own state
    // change.
    return GST_ELEMENT_CLASS(halvex_fault_source_parent_class)->change_state(element, transition);
}

GstElement* createSource(GstDevice* device, const gchar* name)
{
    auto* self = reinterpret_cast<HalvexFaultSource*>(
        g_object_new(halvex_fault_source_get_type(), "name", name, nullptr));
    // The state already exists, allocated in halvex_fault_source_init during g_object_new.
    self->state->directory =
        QString::fromUtf8(reinterpret_cast<HalvexFaultDevice*>(device)->directory);
    return GST_ELEMENT(self);
}

GList* probeDevices(GstDeviceProvider*)
{
    const QString directory = FaultTestCamera::directory();
    // A gone camera is not listed, as an unplugged device; probing also recreates the node once
    // the file no longer says gone.
    if (directory.isEmpty() || applyControl(directory) == Mode::Gone)
        return nullptr;
    const QByteArray node = QFile::encodeName(nodeIn(directory));
    // The serial is built from the directory, so DeviceIdentity recognises the same test camera by
    // its naming properties across probes.
    const QByteArray serial = QFile::encodeName(QStringLiteral("fault-test:") + directory);
    GstStructurePtr properties(gst_structure_new(
        "fault-test-camera", "device.path", G_TYPE_STRING, node.constData(), "device.serial",
        G_TYPE_STRING, serial.constData(), "device.product.name", G_TYPE_STRING,
        FaultTestCamera::displayName().toUtf8().constData(), nullptr));
    GstCapsPtr caps(cameraCaps());
    const QByteArray name = FaultTestCamera::displayName().toUtf8();
    auto* device = reinterpret_cast<HalvexFaultDevice*>(g_object_new(
        halvex_fault_device_get_type(), "display-name", name.constData(), "device-class",
        "Video/Source", "caps", caps.get(), "properties", properties.get(), nullptr));
    // Owned by the device and freed in halvex_fault_device_finalize.
    device->directory = g_strdup(QFile::encodeName(directory).constData());
    // gst_object_ref_sink turns the new object's floating reference into the one the returned list
    // holds.
    return g_list_append(nullptr, gst_object_ref_sink(device));
}

gboolean registerProvider(GstPlugin* plugin)
{
    return gst_device_provider_register(plugin, "halvexfaultcamera", GST_RANK_PRIMARY,
                                        halvex_fault_provider_get_type());
}

} // namespace

extern "C" {

static void halvex_fault_source_init(HalvexFaultSource* self)
{
    // The state is allocated before anything can fail, so finalize always has one to delete.
    self->state = new SourceState;
    GstElement* source = gst_element_factory_make("videotestsrc", "camera");
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    if (!source || !filter) {
        for (GstElement* e : {source, filter})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        return;
    }
    g_object_set(source, "is-live", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
    GstCapsPtr caps(cameraCaps());
    g_object_set(filter, "caps", caps.get(), nullptr);
    gst_bin_add_many(GST_BIN(self), source, filter, nullptr);
    gst_element_link(source, filter);
    GstPadPtr out(gst_element_get_static_pad(filter, "src"));
    gst_element_add_pad(GST_ELEMENT(self), gst_ghost_pad_new("src", out.get()));
    GstPadPtr produced(gst_element_get_static_pad(source, "src"));
    // The probe watches the test pattern's own pad, ahead of the capsfilter, and gets the bin as
    // its data to reach the shared state.
    gst_pad_add_probe(produced.get(), GST_PAD_PROBE_TYPE_BUFFER, &onBuffer, self, nullptr);
}

static void halvex_fault_source_finalize(GObject* object)
{
    delete reinterpret_cast<HalvexFaultSource*>(object)->state;
    G_OBJECT_CLASS(halvex_fault_source_parent_class)->finalize(object);
}

static void halvex_fault_source_class_init(HalvexFaultSourceClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = &halvex_fault_source_finalize;
    // Hooks the state change so opening can fail as a camera's missing node does.
    GST_ELEMENT_CLASS(klass)->change_state = &changeSourceState;
}

static void halvex_fault_device_init(HalvexFaultDevice*) {}

static void halvex_fault_device_finalize(GObject* object)
{
    g_free(reinterpret_cast<HalvexFaultDevice*>(object)->directory);
    G_OBJECT_CLASS(halvex_fault_device_parent_class)->finalize(object);
}

static void halvex_fault_device_class_init(HalvexFaultDeviceClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = &halvex_fault_device_finalize;
    GST_DEVICE_CLASS(klass)->create_element = &createSource;
}

static void halvex_fault_provider_init(HalvexFaultProvider*) {}

static void halvex_fault_provider_class_init(HalvexFaultProviderClass* klass)
{
    GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = &probeDevices;
    gst_device_provider_class_set_static_metadata(provider, "Fault test camera", "Video/Source",
                                                  "A camera whose faults a control file sets",
                                                  "HalvexV3");
}
}

QString FaultTestCamera::displayName()
{
    return QStringLiteral("Fault test camera");
}

QString FaultTestCamera::directory()
{
    const QString value = qEnvironmentVariable(EnvironmentVariable);
    // A relative value is resolved against the current directory at the time of each call.
    return value.isEmpty() ? QString() : QDir(value).absolutePath();
}

void FaultTestCamera::registerIfWanted()
{
    static std::once_flag once;
    // Checked before call_once, so an empty variable does not use up the once flag and a later
    // call can still register.
    if (directory().isEmpty())
        return;
    std::call_once(once, [] {
        // The camera's own life: its node follows the control file even while
        // nobody streams from it or looks for it, as hardware comes and goes.
        if (QCoreApplication* application = QCoreApplication::instance()) {
            // Parented to the application so it lives as long as it; without an application only
            // the plugin is registered, and the node then follows the file only when probed or
            // streamed.
            auto* life = new QTimer(application);
            QObject::connect(life, &QTimer::timeout, life, [] {
                const QString directory = FaultTestCamera::directory();
                if (!directory.isEmpty())
                    applyControl(directory);
            });
            life->start(FaultTestCamera::ControlReadMs);
        }
        // registerProvider is called from here to register the provider under the same name the
        // plugin carries.
        gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "halvexfaultcamera",
                                   "A camera whose faults a control file sets", &registerProvider,
                                   "1.0", "Proprietary", "HalvexV3", "HalvexV3", "HalvexV3");
    });
}

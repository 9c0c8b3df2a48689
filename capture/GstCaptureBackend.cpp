/*
 * Runs capture through GStreamer: the constructor lists the monitor's video sources and appends a
 * test-pattern driver, and connecting one builds a pipeline of source, caps filter, tee, leaky
 * queue and appsink. Samples arrive on a streaming thread and are swapped into m_sample under
 * m_frameMutex; they are converted to a picture or planes only when someone asks. Bus messages
 * reach the owner's thread through a socket notifier. The watch timer spots stalls, and the
 * restart timer either retries with SourceWatch's delays or polls for a lost camera. A recording
 * adds a branch to the tee and moves m_mode from Preview to Prepared, Recording and Finishing,
 * then back to Preview, where the temporary file is renamed or removed.
 */
#include "capture/GstCaptureBackend.h"

#include "base/EventLog.h"
#include "capture/FaultTestCamera.h"
#include "capture/V4l2Device.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <utility>

namespace {

// Bound for the wait in startPipeline. Only GST_STATE_CHANGE_FAILURE counts as an error there, so
// a change still pending after this time is accepted.
constexpr GstClockTime StateTimeout = 3 * GST_SECOND;
// The one control id the test pattern offers in sourceControls and accepts in setSourceControl.
constexpr quint32 PatternControlId = 1;

// The test pattern's starting format; it is also one of testPatternChoices().
const VideoFormat TestPatternDefault{320, 240, 30};

// Three rates times five sizes gives 15 choices, grouped by rate: every size at 30 fps, then at
// 15, then at 5.
QList<VideoFormat> testPatternChoices()
{
    QList<VideoFormat> choices;
    for (int fps : {30, 15, 5})
        for (auto [w, h] : {std::pair{160, 120}, {320, 240}, {640, 480}, {800, 600}, {1280, 720}})
            choices << VideoFormat{w, h, fps};
    return choices;
}

// Returns null when the plugin is not installed. A new element is floating, so callers either add
// it to a bin or ref_sink and unref it.
GstElement* makeElement(const char* factory, const char* name = nullptr)
{
    return gst_element_factory_make(factory, name);
}

// A null string from GLib becomes an empty QString instead of being dereferenced.
QString text(const gchar* utf8)
{
    return QString::fromUtf8(utf8 ? utf8 : "");
}

// Keeps the first occurrence, so caps that repeat a size and rate across structures list it once.
void addFormat(QList<VideoFormat>& choices, const VideoFormat& format)
{
    if (!choices.contains(format))
        choices << format;
}

// Sizes and rates a device announces as raw video, as fixed values.
QList<VideoFormat> formatsOf(GstDevice* device)
{
    QList<VideoFormat> choices;
    GstCapsPtr caps(gst_device_get_caps(device));
    if (!caps)
        return choices;
    // A structure is skipped unless it is video/x-raw with fixed integer width and height; a size
    // given as a range fails gst_structure_get_int.
    for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps.get(), i);
        int width = 0, height = 0;
        if (!gst_structure_has_name(s, "video/x-raw") ||
            !gst_structure_get_int(s, "width", &width) ||
            !gst_structure_get_int(s, "height", &height))
            continue;
        const GValue* rate = gst_structure_get_value(s, "framerate");
        if (rate && GST_VALUE_HOLDS_FRACTION(rate)) {
            const int d = gst_value_get_fraction_denominator(rate);
            // Integer division truncates: 30000/1001 becomes 29 fps. A zero denominator gives 0
            // rather than dividing by zero.
            addFormat(choices, {width, height, d ? gst_value_get_fraction_numerator(rate) / d : 0});
        } else if (rate && GST_VALUE_HOLDS_LIST(rate)) {
            for (guint k = 0; k < gst_value_list_get_size(rate); ++k) {
                const GValue* r = gst_value_list_get_value(rate, k);
                if (!GST_VALUE_HOLDS_FRACTION(r))
                    continue;
                const int d = gst_value_get_fraction_denominator(r);
                addFormat(choices,
                          {width, height, d ? gst_value_get_fraction_numerator(r) / d : 0});
            }
        } else {
            // A missing rate, or one given as a range, is stored as 0. rawCaps then leaves the
            // rate open for the device to choose.
            addFormat(choices, {width, height, 0});
        }
    }
    return choices;
}

QString devicePathOf(GstDevice* device)
{
    GstStructurePtr props(gst_device_get_properties(device));
    if (!props)
        return {};
    // The first key present wins. Without either key the driver has no node, which turns off its
    // source dialog and its V4L2 controls.
    for (const char* key : {"api.v4l2.path", "device.path"})
        if (const gchar* path = gst_structure_get_string(props.get(), key))
            return text(path);
    return {};
}

QMap<QString, QString> propertiesOf(GstDevice* device)
{
    QMap<QString, QString> result;
    GstStructurePtr props(gst_device_get_properties(device));
    if (!props)
        return result;
    // Only string-valued properties are copied. Returning TRUE keeps gst_structure_foreach going
    // over every field.
    gst_structure_foreach(
        props.get(),
        [](GQuark field, const GValue* value, gpointer data) -> gboolean {
            if (G_VALUE_HOLDS_STRING(value))
                static_cast<QMap<QString, QString>*>(data)->insert(text(g_quark_to_string(field)),
                                                                   text(g_value_get_string(value)));
            return TRUE;
        },
        &result);
    return result;
}

// A video source the device monitor reports, with what identifies it.
struct ScannedDevice
{
    GstDevicePtr device;
    FoundDevice found;
};

// Takes one snapshot: start the monitor, read its devices, stop it. If the monitor cannot start,
// the list is empty.
std::vector<ScannedDevice> scanVideoDevices()
{
    std::vector<ScannedDevice> result;
    GstDeviceMonitorPtr monitor(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    if (!gst_device_monitor_start(monitor.get()))
        return result;
    GList* devices = gst_device_monitor_get_devices(monitor.get());
    for (GList* item = devices; item; item = item->next) {
        ScannedDevice scanned;
        scanned.device.reset(GST_DEVICE(item->data)); // takes the list's reference
        scanned.found.node = devicePathOf(scanned.device.get());
        scanned.found.properties = propertiesOf(scanned.device.get());
        result.push_back(std::move(scanned));
    }
    // Plain g_list_free frees only the list cells, because each device's reference now belongs to
    // a ScannedDevice.
    g_list_free(devices);
    gst_device_monitor_stop(monitor.get());
    return result;
}

// The time between frames at the rate a sample's caps announce; 0 for a
// variable or unknown rate.
qint64 intervalOf(GstSample* sample)
{
    // Only the first caps structure is read.
    GstCaps* caps = sample ? gst_sample_get_caps(sample) : nullptr;
    if (!caps || gst_caps_get_size(caps) == 0)
        return 0;
    int numerator = 0, denominator = 0;
    if (!gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &numerator,
                                    &denominator) ||
        numerator <= 0 || denominator <= 0)
        return 0;
    // For example, 30/1 gives 33,333,333 ns and 30000/1001 gives 33,366,666 ns. The product is
    // taken in qint64 so a large denominator times 1e9 cannot overflow an int.
    return qint64(denominator) * 1'000'000'000 / numerator;
}

// The cause of a fault that GStreamer reported, as cameraFault() gives it.
QString gstFault(const QString& why)
{
    return QStringLiteral("GStreamer error: %1").arg(why);
}

qint64 nowNs()
{
    return CapturedFrame::monotonicNs();
}

// Empty when videotestsrc is missing. The names keep the order of the enum class's values, and
// that index is what driver.pattern and the Pattern control hold.
QStringList patternNames()
{
    QStringList names;
    GstElementPtr probe(makeElement("videotestsrc"));
    if (!probe)
        return names;
    // Sinks the floating reference, so the pointer's single reference is a normal one.
    gst_object_ref_sink(probe.get());
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(probe.get()), "pattern");
    if (!spec || !G_IS_PARAM_SPEC_ENUM(spec))
        return names;
    GEnumClass* values = G_PARAM_SPEC_ENUM(spec)->enum_class;
    for (guint i = 0; i < values->n_values; ++i)
        names << text(values->values[i].value_nick);
    return names;
}

// A field is set only when known. A width, height or rate of 0 leaves that part open, and
// negotiation with the device settles it.
GstCapsPtr rawCaps(const VideoFormat& format)
{
    GstCapsPtr caps(gst_caps_new_empty_simple("video/x-raw"));
    if (format.width > 0 && format.height > 0)
        gst_caps_set_simple(caps.get(), "width", G_TYPE_INT, format.width, "height", G_TYPE_INT,
                            format.height, nullptr);
    if (format.framesPerSecond > 0)
        gst_caps_set_simple(caps.get(), "framerate", GST_TYPE_FRACTION, format.framesPerSecond, 1,
                            nullptr);
    return caps;
}

} // namespace

GstCaptureBackend::GstCaptureBackend(QObject* parent) : CaptureBackend(parent)
{
    // GStreamer must be initialised before the registration and the device scan that follow, and
    // before any element is made.
    gstptr::ensureInitialised();
    FaultTestCamera::registerIfWanted();
    discoverDevices();
    // The restart timer fires once per scheduled retry or poll. The watch timer repeats and drives
    // checkSource while a preview runs.
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, &GstCaptureBackend::restartSource);
    m_watchTimer.setInterval(WatchIntervalMs);
    connect(&m_watchTimer, &QTimer::timeout, this, &GstCaptureBackend::checkSource);
    // Bounds the wait for end of stream after stopRecording. If it expires, the recording ends as
    // a failure.
    m_finishTimer.setSingleShot(true);
    m_finishTimer.setInterval(FinishTimeoutMs);
    connect(&m_finishTimer, &QTimer::timeout, this, [this] {
        endRecording(false, QStringLiteral("The capture did not finish writing in time."));
    });
}

GstCaptureBackend::~GstCaptureBackend()
{
    // Read before teardown. Any mode but Preview means a temporary recording file may exist; it is
    // removed after the pipeline is stopped.
    const bool unfinished = m_mode != Mode::Preview;
    teardown();
    if (unfinished)
        QFile::remove(m_recordingTemp);
}

QString GstCaptureBackend::testPatternName()
{
    return QStringLiteral("Test pattern (videotestsrc)");
}

void GstCaptureBackend::discoverDevices()
{
    // Real devices come first, in the monitor's order, and the test pattern is always last.
    // Indexes stay fixed for the backend's life, and there is always at least one driver.
    for (ScannedDevice& scanned : scanVideoDevices()) {
        Driver driver;
        driver.device = std::move(scanned.device);
        GCharPtr name(gst_device_get_display_name(driver.device.get()));
        driver.name = text(name.get());
        driver.devicePath = scanned.found.node;
        driver.choices = formatsOf(driver.device.get());
        m_drivers.push_back(std::move(driver));
    }
    Driver pattern;
    pattern.name = testPatternName();
    pattern.choices = testPatternChoices();
    pattern.format = TestPatternDefault;
    // A moving ball, so that a station without a camera still publishes a
    // picture that changes from shot to shot, as a live one does.
    pattern.pattern = std::max(0, int(patternNames().indexOf(QStringLiteral("ball"))));
    m_drivers.push_back(std::move(pattern));
}

QString GstCaptureBackend::driverName(int index) const
{
    if (index < 0 || index >= driverCount())
        return {};
    return m_drivers[size_t(index)].name;
}

DriverDialogs GstCaptureBackend::driverDialogs(int index) const
{
    DriverDialogs dialogs;
    if (index < 0 || index >= driverCount())
        return dialogs;
    const Driver& driver = m_drivers[size_t(index)];
    // The source dialog is offered for the test pattern and for any device with a node path. The
    // format dialog needs at least one announced format.
    dialogs.source = !driver.device || !driver.devicePath.isEmpty();
    dialogs.format = !driver.choices.isEmpty();
    dialogs.display = true;
    dialogs.compression = true;
    dialogs.audioFormat = true;
    return dialogs;
}

QString GstCaptureBackend::driverStatus() const
{
    if (m_connected < 0)
        return QStringLiteral("No capture driver connected");
    const QString name = m_drivers[size_t(m_connected)].name;
    if (m_released)
        return name + QStringLiteral(": released");
    const QSize size = frameSize();
    if (size.isEmpty())
        return name + QStringLiteral(": connected");
    // For example "Camera: 640 x 480" once a sample's caps give the size.
    return QStringLiteral("%1: %2 x %3").arg(name).arg(size.width()).arg(size.height());
}

DeviceIdentity GstCaptureBackend::connectedIdentity() const
{
    return m_connected < 0 ? DeviceIdentity() : m_drivers[size_t(m_connected)].identity;
}

QImage GstCaptureBackend::latestFrame() const
{
    // The conversion runs under the lock and is cached in m_frame until storeFrame clears it, so
    // several viewers of one sample share one conversion; meanwhile the streaming thread waits.
    std::lock_guard lock(m_frameMutex);
    if (m_frame.isNull() && m_sample) {
        m_frame = m_converter.toPicture(m_sample.get());
        ++m_conversions;
    }
    return m_frame;
}

CapturedFrame GstCaptureBackend::latestCapturedFrame() const
{
    // A frame already converted for the preview is used as it is. The planes
    // are taken from a reference of their own, outside the lock, so the
    // streaming thread never waits for the range stretch.
    GstSamplePtr sample;
    qint64 arrived = 0, interval = 0;
    {
        std::lock_guard lock(m_frameMutex);
        arrived = m_sampleArrivedNs;
        interval = m_sampleIntervalNs;
        // A reference is taken only when no picture exists yet. When one does, the fallback below
        // returns it as it is.
        if (m_frame.isNull() && m_sample)
            sample.reset(gst_sample_ref(m_sample.get()));
    }
    CapturedFrame frame;
    // toPlanes gives a null frame for formats it cannot split, and then latestFrame converts the
    // sample to a picture under the lock.
    if (sample)
        frame = FrameConverter::toPlanes(sample.get());
    // A picture converted meanwhile may be newer than its stamp, never older.
    if (frame.isNull())
        frame.picture = latestFrame();
    frame.arrivedNs = arrived;
    frame.intervalNs = interval;
    return frame;
}

int GstCaptureBackend::conversions() const
{
    std::lock_guard lock(m_frameMutex);
    return m_conversions;
}

QSize GstCaptureBackend::frameSize() const
{
    std::lock_guard lock(m_frameMutex);
    GstVideoInfo info;
    // Empty when there is no sample or its caps are not raw video.
    if (!m_sample || !gst_video_info_from_caps(&info, gst_sample_get_caps(m_sample.get())))
        return {};
    return {GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)};
}

void GstCaptureBackend::dropFrame()
{
    // Clears the sample, its stamp and its picture. m_lastArrivalNs is left as it is; watchFromNow
    // resets that.
    std::lock_guard lock(m_frameMutex);
    m_sample.reset();
    m_sampleArrivedNs = 0;
    m_frame = QImage();
}

void GstCaptureBackend::setEveryFrame(bool on)
{
    // Read by storeFrame on the streaming thread, so it takes effect from the next sample.
    m_everyFrame = on;
}

// A released device has no pipeline: the driver's device is closed and no
// thread of ours runs for it. Its last frame goes too, as it would grow stale.
void GstCaptureBackend::releaseDevice()
{
    // Does nothing during a capture, so a recording keeps its device, and nothing for a driver
    // already released.
    if (m_connected < 0 || m_released || m_mode != Mode::Preview)
        return;
    // The timers are stopped first so that neither restarts nor checks a pipeline that is going
    // away.
    m_restartTimer.stop();
    m_watchTimer.stop();
    teardown();
    dropFrame();
    m_released = true;
    // Read before m_watch.clear(), which forgets the fault.
    if (m_watch.inFault())
        EventLog::write(
            QStringLiteral("capture: %1 released while it failed").arg(driverName(m_connected)));
    m_watch.clear();
    m_lost = m_stalled = false;
    emit statusReported(StatusStopped, driverStatus());
}

bool GstCaptureBackend::openDevice(QString* error)
{
    if (m_connected < 0) {
        if (error)
            *error = QStringLiteral("No capture driver connected.");
        return false;
    }
    // A device already open counts as open even while it fails and is being retried.
    if (!m_released)
        return true;
    m_restartTimer.stop();
    m_released = false;
    // Resets the watch before the attempt, so a failure here starts a new run of retries.
    watchFromNow();
    // A camera may have gone, or come back elsewhere, while it was released.
    QString why;
    Driver& driver = m_drivers[size_t(m_connected)];
    // If the camera has moved, locateDevice updates the driver's node and device. If it is gone,
    // deviceLost starts polling, and cameraFault() gives its cause because previewWanted is true
    // again.
    if (driver.device && !locateDevice(driver)) {
        deviceLost();
        why = cameraFault();
    } else if (startPreview(m_connected, &why)) {
        return true;
    } else {
        // A failed start schedules a retry and leaves the device unreleased, so it keeps being
        // tried until the owner releases it.
        sourceFailed(gstFault(why), true);
    }
    if (error)
        *error = why;
    return false;
}

bool GstCaptureBackend::connectDriver(int index, QString* error)
{
    if (index < 0 || index >= driverCount()) {
        if (error)
            *error = QStringLiteral("There is no capture driver %1.").arg(index);
        return false;
    }
    if (m_mode != Mode::Preview) {
        if (error)
            *error = QStringLiteral("A capture is in progress.");
        return false;
    }
    // Remembered so a failed switch can bring back the previous driver, if it was open.
    const int previous = m_connected;
    const bool previousOpen = !m_released;
    m_restartTimer.stop();
    teardown();
    // The newest frame must come from the driver now connected.
    dropFrame();
    watchFromNow();
    if (startPreview(index, error)) {
        m_connected = index;
        m_released = false;
        // Remembered now, while the device is here, to find it again after an unplug.
        Driver& driver = m_drivers[size_t(index)];
        if (driver.device)
            driver.identity = DeviceIdentity::of(
                {driver.devicePath, propertiesOf(driver.device.get())}, m_byIdRoot);
        return true;
    }
    QString why;
    // On failure m_connected and m_released keep their old values. A previous driver that was
    // released stays released with no pipeline.
    if (previous >= 0 && previousOpen && !startPreview(previous, &why))
        sourceFailed(gstFault(why), true);
    return false;
}

GstElementPtr GstCaptureBackend::makeSource(const Driver& driver, QString* error) const
{
    // The element is named "source" so setSourceControl can find it in the running pipeline.
    GstElement* source = driver.device ? gst_device_create_element(driver.device.get(), "source")
                                       : makeElement("videotestsrc", "source");
    if (!source) {
        if (error)
            *error = QStringLiteral("Cannot create the video source of %1.").arg(driver.name);
        return {};
    }
    if (!driver.device)
        g_object_set(source, "is-live", TRUE, "pattern", driver.pattern, nullptr);
    // gst_device_create_element also returns a floating element; sinking it gives the pointer a
    // normal reference.
    return GstElementPtr(GST_ELEMENT(gst_object_ref_sink(source)));
}

bool GstCaptureBackend::buildPipeline(int index, const RecordingRequest* recording, QString* error)
{
    const Driver& driver = m_drivers[size_t(index)];
    GstElementPtr source = makeSource(driver, error);
    if (!source)
        return false;
    GstElementPtr pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("capture"))));
    GstElement* sourceCaps = makeElement("capsfilter");
    GstElement* tee = makeElement("tee", "split");
    GstElement* queue = makeElement("queue");
    GstElement* sink = makeElement("appsink", "frames");
    // If any element is missing, every one that was made is sunk and unreffed, because none
    // belongs to a bin yet.
    for (GstElement* element : {sourceCaps, tee, queue, sink}) {
        if (!element) {
            if (error)
                *error = QStringLiteral("A GStreamer element is missing.");
            for (GstElement* e : {sourceCaps, tee, queue, sink})
                if (e)
                    gst_object_unref(gst_object_ref_sink(e));
            return false;
        }
    }
    GstCapsPtr caps = rawCaps(driver.format);
    // The test pattern is drawn in the kind of format a camera delivers (YUV),
    // and in the one the JPEG encoder of a capture takes as it is.
    if (!driver.device)
        gst_caps_set_simple(caps.get(), "format", G_TYPE_STRING, "I420", nullptr);
    g_object_set(sourceCaps, "caps", caps.get(), nullptr);
    // The frames stay in the driver's format: a frame is converted only when
    // it is looked at, so a camera nobody watches costs no conversion at its
    // full rate. The preview only ever wants the newest frame: never let it
    // hold up the recording branch, nor hold more of the driver's buffers.
    g_object_set(queue, "leaky", 2, "max-size-buffers", 1, nullptr);
    // The appsink keeps at most one sample and drops older ones. With sync off, it hands samples
    // over without waiting on the clock.
    g_object_set(sink, "max-buffers", 1, "drop", TRUE, "sync", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &GstCaptureBackend::onNewSample;
    // The callback runs on a streaming thread with this as its data. teardown stops the pipeline
    // before the backend goes, the destructor included.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);

    GstBin* bin = GST_BIN(pipeline.get());
    gst_bin_add_many(bin, source.get(), sourceCaps, tee, queue, sink, nullptr);
    // When linking fails, the local pipeline pointer frees the bin and everything added to it.
    if (!gst_element_link_many(source.get(), sourceCaps, tee, queue, sink, nullptr)) {
        if (error)
            *error = QStringLiteral("%1 cannot deliver the chosen video format.").arg(driver.name);
        return false;
    }
    // Stored before the recording branch is added, because addRecordingBranch adds its elements to
    // m_pipeline.
    m_pipeline = std::move(pipeline);
    if (recording && !addRecordingBranch(tee, *recording, error)) {
        m_pipeline.reset();
        return false;
    }
    m_bus.reset(gst_element_get_bus(m_pipeline.get()));
    // The bus's own descriptor is readable while messages wait: the owner's
    // event loop wakes for them and only for them.
    GPollFD poll{};
    gst_bus_get_pollfd(m_bus.get(), &poll);
    // Made only once the pipeline is complete. teardown drops it before the bus so the descriptor
    // is never watched after the bus is freed.
    m_busNotifier = std::make_unique<QSocketNotifier>(poll.fd, QSocketNotifier::Read);
    connect(m_busNotifier.get(), &QSocketNotifier::activated, this, &GstCaptureBackend::pollBus);
    return true;
}

bool GstCaptureBackend::addRecordingBranch(GstElement* tee, const RecordingRequest& request,
                                           QString* error)
{
    GstElement* queue = makeElement("queue");
    GstElement* convert = makeElement("videoconvert");
    GstElement* encoder = makeElement("jpegenc");
    GstElement* mux = makeElement("avimux", "mux");
    GstElement* file = makeElement("filesink");
    if (!queue || !convert || !encoder || !mux || !file) {
        if (error)
            *error = QStringLiteral("The AVI recording elements are missing.");
        for (GstElement* e : {queue, convert, encoder, mux, file})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        return false;
    }
    // Clamped to the encoder's range: a request of 0 becomes 1, and 150 becomes 100.
    g_object_set(encoder, "quality", qBound(1, request.jpegQuality, 100), nullptr);
    // Writes to m_recordingTemp, never the target. With async off the sink reaches PAUSED without
    // waiting for a first buffer, so prepareRecording's pause can complete.
    g_object_set(file, "location", QFile::encodeName(m_recordingTemp).constData(), "async", FALSE,
                 nullptr);
    gst_bin_add_many(GST_BIN(m_pipeline.get()), queue, convert, encoder, mux, file, nullptr);
    // Elements already added to the bin are freed when the caller drops m_pipeline.
    if (!gst_element_link_many(tee, queue, convert, encoder, mux, file, nullptr)) {
        if (error)
            *error = QStringLiteral("Cannot link the AVI recording branch.");
        return false;
    }
    return !request.audio || addAudioBranch(mux, request, error);
}

bool GstCaptureBackend::addAudioBranch(GstElement* mux, const RecordingRequest& request,
                                       QString* error)
{
    GstElement* source = nullptr;
    {
        // The first audio source the monitor lists is used. g_list_free_full drops the list's
        // device references, and the created element has its own.
        GstDeviceMonitorPtr monitor(gst_device_monitor_new());
        gst_device_monitor_add_filter(monitor.get(), "Audio/Source", nullptr);
        if (gst_device_monitor_start(monitor.get())) {
            GList* devices = gst_device_monitor_get_devices(monitor.get());
            if (devices)
                source = gst_device_create_element(GST_DEVICE(devices->data), "audio");
            g_list_free_full(devices, gst_object_unref);
            gst_device_monitor_stop(monitor.get());
        }
    }
    if (!source) {
        // No microphone: a quiet tone keeps the file's audio stream well formed.
        source = makeElement("audiotestsrc", "audio");
        if (source)
            g_object_set(source, "is-live", TRUE, "volume", 0.1, nullptr);
    }
    GstElement* convert = makeElement("audioconvert");
    GstElement* resample = makeElement("audioresample");
    GstElement* caps = makeElement("capsfilter");
    GstElement* queue = makeElement("queue");
    if (!source || !convert || !resample || !caps || !queue) {
        if (error)
            *error = QStringLiteral("The audio recording elements are missing.");
        for (GstElement* e : {source, convert, resample, caps, queue})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        return false;
    }
    GstCapsPtr pcm(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout",
                                       G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT,
                                       qBound(8000, request.audioRate, 96000), "channels",
                                       G_TYPE_INT, qBound(1, request.audioChannels, 2), nullptr));
    g_object_set(caps, "caps", pcm.get(), nullptr);
    gst_bin_add_many(GST_BIN(m_pipeline.get()), source, convert, resample, caps, queue, nullptr);
    if (!gst_element_link_many(source, convert, resample, caps, queue, mux, nullptr)) {
        if (error)
            *error = QStringLiteral("Cannot link the audio recording branch.");
        return false;
    }
    return true;
}

bool GstCaptureBackend::startPipeline(GstState state, QString* error)
{
    // The wait runs only when the change did not fail at once. It ends on completion, on failure
    // or at StateTimeout.
    GstStateChangeReturn result = gst_element_set_state(m_pipeline.get(), state);
    if (result != GST_STATE_CHANGE_FAILURE)
        result = gst_element_get_state(m_pipeline.get(), nullptr, nullptr, StateTimeout);
    if (result == GST_STATE_CHANGE_FAILURE) {
        // Uses the bus's error text when one is queued, since the return code alone says nothing
        // about the cause.
        const QString busError = takeBusError();
        if (error)
            *error = busError.isEmpty() ? QStringLiteral("The capture driver cannot be started.")
                                        : busError;
        return false;
    }
    return true;
}

void GstCaptureBackend::teardown()
{
    // Stopped first so a pending finish timeout cannot end a recording whose pipeline is gone.
    m_finishTimer.stop();
    if (m_pipeline)
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    m_busNotifier.reset();
    m_pipeline.reset();
    m_bus.reset();
}

QString GstCaptureBackend::takeBusError()
{
    if (!m_bus)
        return {};
    // Empty when there is no bus or no error message is waiting.
    GstMessagePtr message(gst_bus_pop_filtered(m_bus.get(), GST_MESSAGE_ERROR));
    if (!message)
        return {};
    GError* raw = nullptr;
    gst_message_parse_error(message.get(), &raw, nullptr);
    GErrorPtr err(raw);
    return err ? text(err->message) : QString();
}

void GstCaptureBackend::pollBus()
{
    // Handling a message may tear the pipeline down; stop as soon as it is gone.
    while (m_bus) {
        GstMessagePtr message(gst_bus_pop(m_bus.get()));
        if (!message)
            return;
        switch (GST_MESSAGE_TYPE(message.get())) {
        case GST_MESSAGE_ERROR: {
            GError* raw = nullptr;
            gst_message_parse_error(message.get(), &raw, nullptr);
            GErrorPtr err(raw);
            // A missing error or a code of 0 is reported as 1, so listeners always see a non-zero
            // code.
            const int code = err && err->code ? err->code : 1;
            const QString what = err ? text(err->message) : QStringLiteral("capture error");
            emit errorReported(code, what);
            // During a capture the error ends the recording as a failure. In preview the source is
            // retried, and reported is true because errorReported was just emitted.
            if (m_mode != Mode::Preview) {
                EventLog::write(QStringLiteral("capture: %1").arg(what));
                endRecording(false, what);
            } else {
                sourceFailed(gstFault(what), true, true);
            }
            break;
        }
        case GST_MESSAGE_WARNING: {
            GError* raw = nullptr;
            gst_message_parse_warning(message.get(), &raw, nullptr);
            GErrorPtr err(raw);
            emit statusReported(StatusWarning, err ? text(err->message) : QString());
            break;
        }
        case GST_MESSAGE_STATE_CHANGED:
            // Every element posts state changes; only the pipeline's own change to PLAYING means
            // the preview is running.
            if (GST_MESSAGE_SRC(message.get()) == GST_OBJECT(m_pipeline.get())) {
                GstState state = GST_STATE_NULL;
                gst_message_parse_state_changed(message.get(), nullptr, &state, nullptr);
                if (state == GST_STATE_PLAYING && m_mode == Mode::Preview)
                    emit statusReported(StatusPreviewing, driverStatus());
            }
            break;
        case GST_MESSAGE_EOS:
            // End of stream completes a recording only after stopRecording. In preview it means
            // the source ended, and it is retried. In Prepared or Recording it is ignored.
            if (m_mode == Mode::Finishing)
                endRecording(true, {});
            else if (m_mode == Mode::Preview)
                sourceFailed(QStringLiteral("end of stream from the source"), true);
            break;
        default:
            break;
        }
    }
}

GstFlowReturn GstCaptureBackend::onNewSample(GstAppSink* sink, gpointer self)
{
    GstSamplePtr sample(gst_app_sink_pull_sample(sink));
    if (sample)
        static_cast<GstCaptureBackend*>(self)->storeFrame(std::move(sample));
    // Always OK, so one missing sample does not stop the stream.
    return GST_FLOW_OK;
}

// Runs on a streaming thread. Keeping the newest frame is a reference swap;
// only while every frame is wanted is it converted here, off the owner's
// thread, and announced. Otherwise only the first frame after a start is
// announced, for whoever waits for one.
void GstCaptureBackend::storeFrame(GstSamplePtr sample)
{
    // Read once, so storing the frame and notifying about it agree even if the flag changes
    // meanwhile.
    const bool everyFrame = m_everyFrame;
    const qint64 arrived = nowNs();
    const qint64 interval = intervalOf(sample.get());
    // The first frame after a start, or after a pause long enough to count
    // as a stall, ends a wait for a fresh frame.
    const qint64 before = m_lastArrivalNs.exchange(arrived);
    // resumed is true for the first sample after startPreview set m_awaitingFirst, or when the gap
    // since the previous sample exceeds the stale limit for this rate.
    const bool resumed =
        m_awaitingFirst.exchange(false) || arrived - before > CapturedFrame::staleAfterNs(interval);
    bool first = false;
    GstSamplePtr previous;
    {
        std::lock_guard lock(m_frameMutex);
        // A sample counts as first also when none is held, as after dropFrame.
        first = !m_sample || resumed;
        m_sampleArrivedNs = arrived;
        m_sampleIntervalNs = interval;
        // The replaced sample is kept in previous, so its release happens outside the lock, at the
        // end of the function.
        previous = std::exchange(m_sample, std::move(sample));
        // Cleared so that latestFrame converts the new sample and not the old one.
        m_frame = QImage();
        if (everyFrame) {
            m_frame = m_converter.toPicture(m_sample.get());
            ++m_conversions;
        }
    }
    // m_notifyPending allows at most one queued notification. It is cleared on the owner's thread
    // before the emit, so a sample arriving during the emit queues another.
    if ((everyFrame || first) && !m_notifyPending.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_notifyPending = false;
                emit frameArrived();
            },
            Qt::QueuedConnection);
    }
    // The watch state belongs to the owner's thread, so the recovery is queued there rather than
    // handled here.
    if (resumed)
        QMetaObject::invokeMethod(this, &GstCaptureBackend::sourceDelivered, Qt::QueuedConnection);
}

QList<VideoFormat> GstCaptureBackend::formatChoices() const
{
    if (m_connected < 0)
        return {};
    return m_drivers[size_t(m_connected)].choices;
}

VideoFormat GstCaptureBackend::videoFormat() const
{
    if (m_connected < 0)
        return {};
    const Driver& driver = m_drivers[size_t(m_connected)];
    // A width of 0 means the device chose the size. The negotiated size is then reported with the
    // chosen rate, which may be 0.
    if (driver.format.width > 0)
        return driver.format;
    const QSize size = frameSize();
    return VideoFormat{size.width(), size.height(), driver.format.framesPerSecond};
}

bool GstCaptureBackend::setVideoFormat(const VideoFormat& format, QString* error)
{
    if (m_connected < 0) {
        if (error)
            *error = QStringLiteral("No capture driver connected.");
        return false;
    }
    Driver& driver = m_drivers[size_t(m_connected)];
    const VideoFormat previous = driver.format;
    driver.format = format;
    // Reconnects the same driver, which rebuilds its pipeline with the new caps.
    if (connectDriver(m_connected, error))
        return true;
    // On failure the old format is restored and the driver reconnected, ignoring that error.
    // connectDriver also refuses during a capture, so the format rolls back then too.
    driver.format = previous;
    connectDriver(m_connected, nullptr);
    return false;
}

QList<SourceControl> GstCaptureBackend::sourceControls() const
{
    if (m_connected < 0)
        return {};
    const Driver& driver = m_drivers[size_t(m_connected)];
    // A device without a node has no controls; one with a node shows its V4L2 controls.
    if (driver.device)
        return driver.devicePath.isEmpty() ? QList<SourceControl>()
                                           : V4l2Device(driver.devicePath).controls();
    SourceControl pattern;
    pattern.id = PatternControlId;
    pattern.name = QStringLiteral("Pattern");
    pattern.menu = patternNames();
    // One menu control whose range covers the names; with no names the maximum is -1.
    pattern.maximum = int(pattern.menu.size()) - 1;
    pattern.value = driver.pattern;
    return {pattern};
}

bool GstCaptureBackend::setSourceControl(quint32 id, int value, QString* error)
{
    if (m_connected < 0) {
        if (error)
            *error = QStringLiteral("No capture driver connected.");
        return false;
    }
    Driver& driver = m_drivers[size_t(m_connected)];
    // A device's control goes straight to its V4L2 node, without touching the pipeline.
    if (driver.device)
        return V4l2Device(driver.devicePath).setControl(id, value, error);
    const int patterns = int(patternNames().size());
    if (id != PatternControlId || value < 0 || value >= patterns) {
        if (error)
            *error = QStringLiteral("The test pattern has no setting %1 = %2.").arg(id).arg(value);
        return false;
    }
    driver.pattern = value;
    // Applied to the running source by name, so a new pattern shows without a restart.
    // gst_bin_get_by_name returns a reference, which the pointer releases.
    if (m_pipeline) {
        GstElementPtr source(gst_bin_get_by_name(GST_BIN(m_pipeline.get()), "source"));
        if (source)
            g_object_set(source.get(), "pattern", value, nullptr);
    }
    return true;
}

bool GstCaptureBackend::prepareRecording(const RecordingRequest& request, QString* error)
{
    if (m_connected < 0 || m_mode != Mode::Preview) {
        if (error)
            *error = m_connected < 0 ? QStringLiteral("No capture driver connected.")
                                     : QStringLiteral("A capture is in progress.");
        return false;
    }
    // Record beside the target and rename at the end, so a failed or
    // cancelled capture never destroys the previous capture file.
    m_recordingPath = request.path;
    m_recordingTemp = request.path + QStringLiteral(".recording");
    m_restartTimer.stop();
    teardown();
    // A capture takes the device; afterwards it stays open until the control releases it.
    m_released = false;
    // Pausing prerolls the pipeline and opens the file sink, so startRecording only has to switch
    // to PLAYING.
    if (buildPipeline(m_connected, &request, error) && startPipeline(GST_STATE_PAUSED, error)) {
        m_mode = Mode::Prepared;
        emit statusReported(StatusCapturePrepared, QStringLiteral("Capture prepared"));
        return true;
    }
    teardown();
    QFile::remove(m_recordingTemp);
    resumePreview();
    return false;
}

bool GstCaptureBackend::startRecording(QString* error)
{
    if (m_mode != Mode::Prepared) {
        if (error)
            *error = QStringLiteral("No capture has been prepared.");
        return false;
    }
    // If PLAYING cannot be reached, the prepared pipeline and its file go, and the preview is
    // rebuilt.
    if (!startPipeline(GST_STATE_PLAYING, error)) {
        m_mode = Mode::Preview;
        teardown();
        QFile::remove(m_recordingTemp);
        resumePreview();
        return false;
    }
    m_mode = Mode::Recording;
    emit statusReported(StatusCaptureStarted,
                        QStringLiteral("Capture started: %1").arg(m_recordingPath));
    return true;
}

void GstCaptureBackend::stopRecording()
{
    // A prepared capture has recorded nothing, so stopping it is a cancel.
    if (m_mode == Mode::Prepared) {
        cancelRecording();
        return;
    }
    if (m_mode != Mode::Recording)
        return;
    // The mode changes before end of stream is sent, so the EOS message pollBus reads counts as
    // success; a stall is bounded by m_finishTimer.
    m_mode = Mode::Finishing;
    m_finishTimer.start();
    // End of stream lets avimux write its index before the file is closed.
    gst_element_send_event(m_pipeline.get(), gst_event_new_eos());
}

void GstCaptureBackend::cancelRecording()
{
    // Works from Prepared, Recording and Finishing alike.
    if (m_mode == Mode::Preview)
        return;
    m_mode = Mode::Preview;
    teardown();
    QFile::remove(m_recordingTemp);
    resumePreview();
    emit recordingFinished(false, QStringLiteral("The capture was cancelled."));
}

void GstCaptureBackend::endRecording(bool ok, const QString& error)
{
    // Called on end of stream, on a pipeline error and on the finish timeout. teardown runs before
    // the rename so the file sink has closed the file.
    m_mode = Mode::Preview;
    teardown();
    QString failure = error;
    const QByteArray from = QFile::encodeName(m_recordingTemp);
    const QByteArray to = QFile::encodeName(m_recordingPath);
    // std::rename replaces an existing target, so the previous capture survives until the new one
    // is complete.
    if (ok && std::rename(from.constData(), to.constData()) != 0) {
        ok = false;
        failure = QStringLiteral("Cannot write %1.").arg(m_recordingPath);
    }
    if (!ok)
        QFile::remove(m_recordingTemp);
    resumePreview();
    if (ok)
        emit statusReported(StatusCaptureEnded,
                            QStringLiteral("Capture ended: %1").arg(m_recordingPath));
    emit recordingFinished(ok, failure);
}

bool GstCaptureBackend::resumePreview()
{
    if (m_connected < 0)
        return false;
    QString why;
    if (startPreview(m_connected, &why))
        return true;
    // A failed restart is scheduled for retry like any other failure.
    sourceFailed(gstFault(why), true);
    return false;
}

bool GstCaptureBackend::startPreview(int index, QString* error)
{
    // Set before the pipeline starts, so the first sample storeFrame sees counts as resumed, and
    // checkSource measures from this start.
    m_awaitingFirst = true;
    m_startedNs = nowNs();
    if (buildPipeline(index, nullptr, error) && startPipeline(GST_STATE_PLAYING, error)) {
        // The watch runs only over a live pipeline; checkSource also returns when there is none.
        m_watchTimer.start();
        return true;
    }
    teardown();
    return false;
}

bool GstCaptureBackend::previewWanted() const
{
    // False while disconnected, released or capturing. checkSource, restartSource, sourceDelivered
    // and cameraFault all do nothing then.
    return m_connected >= 0 && !m_released && m_mode == Mode::Preview;
}

// A device (re)opened on purpose starts with a clean slate.
void GstCaptureBackend::watchFromNow()
{
    m_watch.clear();
    m_lost = m_stalled = false;
    m_openedNs = nowNs();
    // With no arrival recorded, quietSinceNs measures from m_openedNs.
    m_lastArrivalNs = 0;
}

qint64 GstCaptureBackend::frameIntervalNs() const
{
    std::lock_guard lock(m_frameMutex);
    return m_sampleIntervalNs;
}

qint64 GstCaptureBackend::quietSinceNs() const
{
    const qint64 arrived = m_lastArrivalNs;
    // The last arrival, or the open time when no frame has come since watchFromNow.
    return arrived > 0 ? arrived : m_openedNs;
}

QString GstCaptureBackend::stallText(qint64 nowNs) const
{
    // Rounded to whole seconds: quiet for 5.6 s gives "no frames for 6 s".
    return QStringLiteral("no frames for %1 s").arg(qRound64(double(nowNs - quietSinceNs()) / 1e9));
}

void GstCaptureBackend::checkSource()
{
    if (!previewWanted() || !m_pipeline)
        return;
    const qint64 now = nowNs();
    // Built from the current sample's rate; 0 when it is unknown.
    qint64 limit = CapturedFrame::staleAfterNs(frameIntervalNs());
    // A camera slow to deliver its first frame gets as long as the pause
    // before the try, so that it is not restarted forever.
    if (m_awaitingFirst)
        limit = qMax(limit, m_watch.currentDelayMs() * 1'000'000);
    // Measured from the later of the last arrival and this start, so frames from an earlier
    // pipeline never hide a stall.
    if (now - qMax(m_lastArrivalNs.load(), m_startedNs) > limit) {
        const QString cause = stallText(now);
        // dropLastFrame is false, so a shot can still see the stalled frame and report its age.
        sourceFailed(cause, false);
        // When sourceFailed found the node gone, the state is lost, not stalled.
        m_stalled = !m_lost;
    }
}

QString GstCaptureBackend::cameraFault() const
{
    if (!previewWanted())
        return {};
    const qint64 now = nowNs();
    if (m_watch.inFault())
        return m_stalled ? stallText(now) : m_watch.cause();
    // Reports a pause longer than the stale limit even before checkSource has acted on it.
    if (m_pipeline && now - quietSinceNs() > CapturedFrame::staleAfterNs(frameIntervalNs()))
        return stallText(now);
    return {};
}

bool GstCaptureBackend::deviceGone(const Driver& driver) const
{
    // A driver without a node, such as the test pattern, is never gone.
    if (driver.devicePath.isEmpty())
        return false;
    if (!QFileInfo::exists(driver.devicePath))
        return true;
    // The node still exists, but the by-id link no longer leads to it: another camera now holds
    // the node.
    return !driver.identity.byIdPath().isEmpty() && !driver.identity.isAt(driver.devicePath);
}

// Finds the connected camera where it is now, by the identity it had when it
// was connected; its node may have changed with an unplug.
bool GstCaptureBackend::locateDevice(Driver& driver)
{
    // Without an identity, only the node's existence can be checked.
    if (driver.identity.isEmpty())
        return !deviceGone(driver);
    if (!driver.identity.byIdPath().isEmpty()) {
        const QString node = driver.identity.linkedNode();
        // The by-id link no longer resolves, so the camera is absent and no scan is needed.
        if (node.isEmpty())
            return false;
        // The link still leads to the same node, so the device is kept without a scan.
        if (node == QFileInfo(driver.devicePath).canonicalFilePath())
            return true;
    }
    std::vector<ScannedDevice> scanned = scanVideoDevices();
    QList<FoundDevice> found;
    for (const ScannedDevice& device : scanned)
        found << device.found;
    const int at = driver.identity.find(found);
    if (at < 0)
        return false;
    // A camera that was looked for says so when it is back.
    if (!m_lost && driver.devicePath != found[at].node)
        EventLog::write(
            QStringLiteral("capture: %1 is now at %2").arg(driver.name, found[at].node));
    driver.device = std::move(scanned[size_t(at)].device);
    driver.devicePath = found[at].node;
    // Formats are read again from the new device; driver.format is kept.
    driver.choices = formatsOf(driver.device.get());
    return true;
}

// The source stopped delivering: tear it down and try again later, or look
// for the camera when its node went away.
void GstCaptureBackend::sourceFailed(const QString& cause, bool dropLastFrame, bool reported)
{
    teardown();
    // An ended pipeline's last frame must not look live; a stalled one's is
    // kept, so that a shot can say how old it is.
    if (dropLastFrame)
        dropFrame();
    // After a release or during a capture, nothing is retried.
    if (!previewWanted())
        return;
    const Driver& driver = m_drivers[size_t(m_connected)];
    if (driver.device && deviceGone(driver)) {
        deviceLost();
        return;
    }
    // Read before failed(), which puts the watch in fault, so the first failure of a run gets its
    // own message.
    const bool first = !m_watch.inFault();
    m_stalled = false;
    // SourceWatch gives the delay before the next try and whether this failure is logged. When it
    // is not logged, errorReported is not emitted either.
    const SourceWatch::Retry retry = m_watch.failed(cause);
    m_restartTimer.start(int(retry.delayMs));
    if (!retry.log)
        return;
    const QString seconds = QString::number(retry.delayMs / 1000.0);
    if (first)
        EventLog::warning(QStringLiteral("capture: %1: %2; restarting it in %3 s")
                              .arg(driver.name, cause, seconds));
    else if (retry.delayMs < m_watch.lastDelayMs())
        EventLog::warning(QStringLiteral("capture: %1 still fails (%2); next try in %3 s")
                              .arg(driver.name, cause, seconds));
    else
        EventLog::warning(QStringLiteral("capture: %1 still fails (%2); retrying every %3 s")
                              .arg(driver.name, cause, seconds));
    if (!reported)
        emit errorReported(1, cause);
}

void GstCaptureBackend::deviceLost()
{
    // The poll is rearmed on every call, but only the move into the lost state is logged and
    // reported.
    m_restartTimer.start(LostPollMs);
    if (m_lost)
        return;
    const Driver& driver = m_drivers[size_t(m_connected)];
    const QString who = driver.identity.isEmpty() ? driver.devicePath : driver.identity.describe();
    const QString cause = QStringLiteral("device %1 gone").arg(who);
    m_lost = true;
    m_stalled = false;
    // Recorded in the watch so that inFault() and cause() give the loss to cameraFault.
    m_watch.failed(cause);
    EventLog::warning(QStringLiteral("capture: %1: %2; looking for it every %3 s")
                          .arg(driver.name, cause)
                          .arg(LostPollMs / 1000));
    emit errorReported(1, cause);
}

void GstCaptureBackend::restartSource()
{
    // Also skipped when a pipeline already exists, for example when openDevice or connectDriver
    // started one before the timer fired.
    if (!previewWanted() || m_pipeline)
        return;
    Driver& driver = m_drivers[size_t(m_connected)];
    if (driver.device && !locateDevice(driver)) {
        // Still absent: poll again after LostPollMs.
        deviceLost();
        return;
    }
    if (m_lost) {
        m_lost = false;
        EventLog::write(QStringLiteral("capture: %1 is back at %2; reopening it")
                            .arg(driver.name, driver.devicePath));
    }
    QString why;
    // A failed start schedules the next try through sourceFailed.
    if (!startPreview(m_connected, &why))
        sourceFailed(gstFault(why), true);
}

void GstCaptureBackend::sourceDelivered()
{
    // A queued delivery may arrive after a release or the start of a capture, and is then ignored.
    if (!previewWanted())
        return;
    // delivered() is true when frames return after a fault; only then is the recovery logged and
    // the status reported again.
    const bool recovered = m_watch.delivered();
    m_lost = m_stalled = false;
    if (recovered) {
        EventLog::write(QStringLiteral("capture: %1 delivers frames again")
                            .arg(m_drivers[size_t(m_connected)].name));
        emit statusReported(StatusPreviewing, driverStatus());
    }
}

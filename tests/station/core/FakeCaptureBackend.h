/*
 * Stands in for a capture back end with a fixed list of drivers. A driver connects only if its
 * index is in range and it is marked to connect. The connected index then drives the status text
 * and the frames. Frames are solid images of the set size while hasFrames is true. Format, control
 * and recording calls only report failure or empty values.
 */
#pragma once

#include "CaptureBackend.h"

#include <QColor>

// A capture back end with a chosen set of drivers, for the main window's
// tests: drivers may refuse to connect, and frames are plain images.
class FakeCaptureBackend : public CaptureBackend
{
public:
    struct Driver
    {
        QString name;
        bool connects = true;
        DriverDialogs dialogs;
    };

    explicit FakeCaptureBackend(QList<Driver> drivers, QSize frameSize = QSize(64, 48))
        : m_drivers(std::move(drivers)), m_frameSize(frameSize)
    {}

    // Setting this to false makes latestFrame return a null image, as if no frame had arrived.
    bool hasFrames = true;

    int driverCount() const override { return int(m_drivers.size()); }
    // value() returns a default Driver for an index out of range, so a bad index yields an empty
    // name and default dialogs.
    QString driverName(int index) const override { return m_drivers.value(index).name; }
    DriverDialogs driverDialogs(int index) const override { return m_drivers.value(index).dialogs; }
    bool connectDriver(int index, QString* error) override
    {
        // A refusal leaves m_connected unchanged, so any earlier connection stays in place. The
        // error text is written only when a pointer is given.
        if (index < 0 || index >= m_drivers.size() || !m_drivers[index].connects) {
            if (error)
                *error = QStringLiteral("driver %1 cannot be connected").arg(index);
            return false;
        }
        m_connected = index;
        return true;
    }
    int connectedDriver() const override { return m_connected; }
    QString driverStatus() const override
    {
        // Empty while nothing is connected. Otherwise it is the driver's name followed by "
        // ready".
        return m_connected < 0 ? QString() : m_drivers[m_connected].name + QStringLiteral(" ready");
    }
    QImage latestFrame() const override
    {
        if (!hasFrames || m_connected < 0)
            return {};
        QImage frame(m_frameSize, QImage::Format_RGB888);
        frame.fill(QColor(30, 120, 200));
        return frame;
    }
    QList<VideoFormat> formatChoices() const override { return {}; }
    VideoFormat videoFormat() const override { return {}; }
    bool setVideoFormat(const VideoFormat&, QString*) override { return false; }
    QList<SourceControl> sourceControls() const override { return {}; }
    bool setSourceControl(quint32, int, QString*) override { return false; }
    bool prepareRecording(const RecordingRequest&, QString*) override { return false; }
    bool startRecording(QString*) override { return false; }
    void stopRecording() override {}
    void cancelRecording() override {}
    bool isRecording() const override { return false; }

private:
    QList<Driver> m_drivers;
    QSize m_frameSize;
    // -1 means no driver is connected.
    int m_connected = -1;
};

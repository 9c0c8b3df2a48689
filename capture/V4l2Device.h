#pragma once

#include "capture/CaptureBackend.h"

#include <QList>
#include <QString>

// The user controls of a V4L2 device node (brightness, contrast...), read and
// written with VIDIOC_QUERYCTRL / VIDIOC_G_CTRL / VIDIOC_S_CTRL. The node is
// opened per call, next to the pipeline that streams from it.
class V4l2Device
{
public:
    explicit V4l2Device(QString path) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }
    QList<SourceControl> controls() const;
    bool setControl(quint32 id, int value, QString* error) const;

private:
    QString m_path;
};

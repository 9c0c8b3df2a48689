#pragma once

#include "capture/CaptureBackend.h"

#include <QDialog>

class QComboBox;

// The driver's video format dialog: the sizes and frame rates it can deliver.
class CaptureFormatDialog : public QDialog
{
    Q_OBJECT

public:
    CaptureFormatDialog(const QList<VideoFormat>& choices, const VideoFormat& current,
                        QWidget* parent = nullptr);

    // Selects a format as the user would; false when the driver does not offer it.
    bool selectFormat(const VideoFormat& format);
    VideoFormat format() const;

private:
    QList<VideoFormat> m_choices;
    VideoFormat m_current;
    QComboBox* m_list = nullptr;
};

#pragma once

#include <QDialog>

class QSpinBox;

// The compression dialog: the JPEG quality of the frames in an AVI capture.
class CaptureCompressionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CaptureCompressionDialog(int quality, QWidget* parent = nullptr);

    QSpinBox* qualityBox() const { return m_quality; }
    int quality() const;

private:
    QSpinBox* m_quality;
};

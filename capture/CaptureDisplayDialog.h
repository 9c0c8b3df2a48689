#pragma once

#include <QDialog>

class QCheckBox;

// The video display dialog: how the preview is shown in the video window.
class CaptureDisplayDialog : public QDialog
{
    Q_OBJECT

public:
    CaptureDisplayDialog(bool preview, bool stretch, bool center, QWidget* parent = nullptr);

    QCheckBox* previewBox() const { return m_preview; }
    QCheckBox* stretchBox() const { return m_stretch; }
    QCheckBox* centerBox() const { return m_center; }
    bool preview() const;
    bool stretch() const;
    bool center() const;

private:
    QCheckBox* m_preview;
    QCheckBox* m_stretch;
    QCheckBox* m_center;
};

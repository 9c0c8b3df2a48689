#pragma once

#include <QDialog>

class QComboBox;

// The audio format dialog: sample rate and channels of an AVI capture's sound.
class CaptureAudioFormatDialog : public QDialog
{
    Q_OBJECT

public:
    CaptureAudioFormatDialog(int rate, int channels, QWidget* parent = nullptr);

    QComboBox* rateBox() const { return m_rate; }
    QComboBox* channelsBox() const { return m_channels; }
    int rate() const;
    int channels() const;

private:
    QComboBox* m_rate;
    QComboBox* m_channels;
};

/*
 * Offers five sample rates and mono or stereo in two combo boxes. Each item carries its number as
 * data, and rate() and channels() read the chosen item's data. The caller's values pick the items
 * shown first; nothing is applied here, so the caller reads the choice after the dialog closes.
 */
#include "capture/CaptureAudioFormatDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

CaptureAudioFormatDialog::CaptureAudioFormatDialog(int rate, int channels, QWidget* parent)
    : QDialog(parent), m_rate(new QComboBox(this)), m_channels(new QComboBox(this))
{
    setWindowTitle(tr("Audio Format"));
    setModal(true);
    for (int choice : {8000, 11025, 22050, 44100, 48000})
        m_rate->addItem(QStringLiteral("%1 Hz").arg(choice), choice);
    const int rateIndex = m_rate->findData(rate);
    // A rate that is not among the choices falls back to 44100 Hz.
    m_rate->setCurrentIndex(rateIndex >= 0 ? rateIndex : m_rate->findData(44100));
    m_channels->addItem(tr("Mono"), 1);
    m_channels->addItem(tr("Stereo"), 2);
    // Any channel count other than 2 is shown as mono.
    m_channels->setCurrentIndex(channels == 2 ? 1 : 0);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(tr("Sample rate"), m_rate);
    form->addRow(tr("Channels"), m_channels);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int CaptureAudioFormatDialog::rate() const
{
    return m_rate->currentData().toInt();
}

int CaptureAudioFormatDialog::channels() const
{
    return m_channels->currentData().toInt();
}

/*
 * Shows a single JPEG quality spin box, limited to 1..100, under a fixed compressor label.
 * quality() reads the spin box after the dialog closes.
 */
#include "capture/CaptureCompressionDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

CaptureCompressionDialog::CaptureCompressionDialog(int quality, QWidget* parent)
    : QDialog(parent), m_quality(new QSpinBox(this))
{
    setWindowTitle(tr("Video Compression"));
    setModal(true);
    // The range is set before the value, so the caller's quality is clamped into 1..100 and not
    // into the spin box's default range, where 100 would become 99.
    m_quality->setRange(1, 100);
    m_quality->setValue(quality);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Compressor: Motion JPEG"), this));
    auto* form = new QFormLayout;
    form->addRow(tr("JPEG quality"), m_quality);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int CaptureCompressionDialog::quality() const
{
    return m_quality->value();
}

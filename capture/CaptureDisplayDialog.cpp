/*
 * Shows three check boxes set from the caller's values and reports their states through preview(),
 * stretch() and center(). Nothing is applied here, so the caller reads the states after the dialog
 * is accepted.
 */
#include "capture/CaptureDisplayDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

CaptureDisplayDialog::CaptureDisplayDialog(bool preview, bool stretch, bool center, QWidget* parent)
    : QDialog(parent), m_preview(new QCheckBox(tr("Show the live preview"), this)),
      m_stretch(new QCheckBox(tr("Stretch the preview to the window"), this)),
      m_center(new QCheckBox(tr("Centre the video in the window"), this))
{
    setWindowTitle(tr("Video Display"));
    setModal(true);
    m_preview->setChecked(preview);
    m_stretch->setChecked(stretch);
    m_center->setChecked(center);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_preview);
    layout->addWidget(m_stretch);
    layout->addWidget(m_center);
    // OK and Cancel only close the dialog; the result of exec tells the caller which was pressed.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool CaptureDisplayDialog::preview() const
{
    return m_preview->isChecked();
}

bool CaptureDisplayDialog::stretch() const
{
    return m_stretch->isChecked();
}

bool CaptureDisplayDialog::center() const
{
    return m_center->isChecked();
}

/*
 * Lists the driver's formats in a combo box in the order given and selects the current one when it
 * is among them. format() returns the chosen entry by using the combo box index directly as an
 * index into m_choices, so the two must stay in the same order.
 */
#include "capture/CaptureFormatDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace {

// Gives "640 x 480, 30 fps"; a rate of zero or less is left out, giving "640 x 480".
QString describe(const VideoFormat& format)
{
    QString text = QStringLiteral("%1 x %2").arg(format.width).arg(format.height);
    if (format.framesPerSecond > 0)
        text += QStringLiteral(", %1 fps").arg(format.framesPerSecond);
    return text;
}

} // namespace

CaptureFormatDialog::CaptureFormatDialog(const QList<VideoFormat>& choices,
                                         const VideoFormat& current, QWidget* parent)
    : QDialog(parent), m_choices(choices), m_current(current)
{
    setWindowTitle(tr("Video Format"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_list = new QComboBox(this);
    for (const VideoFormat& choice : m_choices)
        m_list->addItem(describe(choice));
    form->addRow(tr("Size and rate"), m_list);
    layout->addLayout(form);
    // When the current format is not offered, the combo box stays on its first entry, so format()
    // returns that entry and not the current format.
    selectFormat(current);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool CaptureFormatDialog::selectFormat(const VideoFormat& format)
{
    // Uses VideoFormat's ==, so width, height and rate must all match.
    const qsizetype index = m_choices.indexOf(format);
    if (index < 0)
        return false;
    m_list->setCurrentIndex(int(index));
    return true;
}

VideoFormat CaptureFormatDialog::format() const
{
    const int index = m_list->currentIndex();
    // The index is -1 only when there are no choices; then the format given at construction comes
    // back unchanged.
    return index >= 0 ? m_choices[index] : m_current;
}

/*
 * Builds a modal form from the driver's source controls: a combo box for a control with menu
 * entries, otherwise a spin box bounded by the control's range and step. Each row keeps the
 * control it came from, so setValue can find a field by id and changedValues can compare what the
 * field shows now with the value the control started at.
 */
#include "capture/CaptureSourceDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

int CaptureSourceDialog::Field::value() const
{
    // A list entry's value is its index offset by the control's minimum: with minimum 1 and the
    // third entry chosen, value() gives 1 + 2 = 3.
    return list ? control.minimum + list->currentIndex() : number->value();
}

CaptureSourceDialog::CaptureSourceDialog(const QList<SourceControl>& controls, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Video Source"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (const SourceControl& control : controls) {
        Field field;
        field.control = control;
        if (!control.menu.isEmpty()) {
            field.list = new QComboBox(this);
            field.list->addItems(control.menu);
            // The reverse of value(): the control's current value minus its minimum gives the
            // entry to select.
            field.list->setCurrentIndex(control.value - control.minimum);
            form->addRow(control.name, field.list);
        } else {
            field.number = new QSpinBox(this);
            field.number->setRange(control.minimum, control.maximum);
            field.number->setSingleStep(control.step);
            field.number->setValue(control.value);
            form->addRow(control.name, field.number);
        }
        m_fields << field;
    }
    // With no controls only this label and the buttons show, and changedValues returns an empty
    // map.
    if (controls.isEmpty())
        layout->addWidget(new QLabel(tr("This source has no adjustable settings."), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool CaptureSourceDialog::setValue(quint32 id, int value)
{
    for (Field& field : m_fields) {
        if (field.control.id != id)
            continue;
        if (field.list)
            field.list->setCurrentIndex(value - field.control.minimum);
        else
            field.number->setValue(value);
        return true;
    }
    return false;
}

QMap<quint32, int> CaptureSourceDialog::changedValues() const
{
    QMap<quint32, int> changed;
    for (const Field& field : m_fields)
        if (field.value() != field.control.value)
            changed.insert(field.control.id, field.value());
    return changed;
}

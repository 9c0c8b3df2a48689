#pragma once

#include "capture/CaptureBackend.h"

#include <QDialog>
#include <QMap>

class QComboBox;
class QSpinBox;

// The driver's video source dialog: one field per adjustable source control
// (a list for controls with named entries, a number otherwise).
class CaptureSourceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CaptureSourceDialog(const QList<SourceControl>& controls, QWidget* parent = nullptr);

    // Sets a field as the user would; false for an unknown control.
    bool setValue(quint32 id, int value);
    // The controls whose value the user changed, by id.
    QMap<quint32, int> changedValues() const;

private:
    struct Field
    {
        SourceControl control;
        QComboBox* list = nullptr;
        QSpinBox* number = nullptr;
        int value() const;
    };
    QList<Field> m_fields;
};

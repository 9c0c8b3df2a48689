#pragma once

#include <QProgressBar>

// A bar that shows a value within a range and takes no input, as the camera
// windows show the relative brightness. The range and the value are all it
// offers; the value is clamped into the range.
class RangeBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit RangeBar(QWidget* parent = nullptr);

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    void setRange(int min, int max);
    int Value() const { return value(); }
    void setValue(int value);
};

/*
 * Clamps every value into the range and re-clamps the current value when setRange changes it; an
 * inverted range collapses to min.
 */
#include "base/ui/RangeBar.h"

#include <algorithm>

RangeBar::RangeBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    QProgressBar::setRange(0, 100);
    QProgressBar::setValue(0);
}

void RangeBar::setRange(int min, int max)
{
    QProgressBar::setRange(min, std::max(min, max));
    setValue(value());
}

void RangeBar::setValue(int value)
{
    QProgressBar::setValue(std::clamp(value, minimum(), maximum()));
}

#pragma once

#include <QStringList>

class QWidget;

// What a user would see wrong in a laid-out window: visible siblings that
// overlap, and texts wider or taller than the label, button, check box,
// option button or text box that shows them. Walks every visible descendant
// of `window` that is not a window of its own. Empty when the window is sound.
QStringList layoutFaults(const QWidget& window);

/*
 * Finds layout faults in a widget tree for tests. audit takes each widget's visible, non-window
 * direct children and reports every pair whose geometries intersect. It asks textClipped whether
 * each child's text fits the room it gets, then recurses into that child. Faults collect as
 * readable lines in one shared list, and describe names each widget by class, shown text and
 * parent-relative geometry. layoutFaults starts at the window itself, so only what the window
 * contains is checked.
 */
#include "tests/support/LayoutAudit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>

namespace {

// Only labels, QAbstractButton subclasses and line edits yield text; any other widget gives an
// empty string, which describe then leaves out.
QString shownText(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget))
        return edit->text();
    return QString();
}

QString describe(const QWidget& widget)
{
    // geometry() is relative to the parent, so siblings compare directly; a push button at 10,20
    // sized 80x24 showing OK reads as QPushButton "OK" at 10,20 80x24.
    const QRect box = widget.geometry();
    QString name = QString::fromLatin1(widget.metaObject()->className());
    const QString text = shownText(widget);
    if (!text.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(text);
    return name + QStringLiteral(" at %1,%2 %3x%4")
                      .arg(box.x())
                      .arg(box.y())
                      .arg(box.width())
                      .arg(box.height());
}

// The room a line edit leaves for its text: its frame and Qt's fixed inner
// margin of 2 px on each side, and any text margins.
QSize lineEditTextRoom(const QLineEdit& edit)
{
    // Worked example: a framed 200x24 edit with a 1 px frame and no text margins leaves 200 -
    // 2*(1+2) = 194 wide and 24 - 2*1 = 22 high; the inner 2 px counts only horizontally.
    const int frame = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const QMargins margins = edit.textMargins();
    return {edit.width() - 2 * (frame + 2) - margins.left() - margins.right(),
            edit.height() - 2 * frame - margins.top() - margins.bottom()};
}

// The size the text needs, and the size the control gives it.
bool textClipped(const QWidget& widget, QSize& needed, QSize& room)
{
    const QFontMetrics metrics = widget.fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        // Wrapped and rich-text labels are skipped because measuring the raw text would not match
        // how they are drawn.
        if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText)
            return false;
        // With no flags, size() treats line breaks, giving the widest line by the stacked line
        // heights.
        needed = metrics.size(0, label->text());
        room = label->contentsRect().size();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        // A line edit shows one scrolling line, so one line's height is needed; an empty edit
        // needs zero width.
        needed = {metrics.horizontalAdvance(edit->text()), metrics.height()};
        room = lineEditTextRoom(*edit);
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        if (button->text().isEmpty())
            return false;
        // The style's size hint is the button with its text drawn whole.
        needed = button->sizeHint();
        // Push buttons replace the hint's width by the text width plus 8 px and keep its height;
        // other buttons keep the whole hint.
        if (qobject_cast<const QPushButton*>(button))
            needed.rwidth() = metrics.horizontalAdvance(button->text()) + 8;
        room = button->size();
    } else {
        return false;
    }
    // A fault when either dimension overflows; on the early false returns needed and room are left
    // untouched.
    return needed.width() > room.width() || needed.height() > room.height();
}

void audit(const QWidget& parent, QStringList& faults)
{
    QList<const QWidget*> shown;
    // Direct children only, because each shown child is audited recursively below, which reaches
    // grandchildren once.
    for (const QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || !child->isVisible())
            continue;
        shown.append(child);
    }
    // j starts after i, so each unordered pair is compared once and an overlap gives one fault.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                faults << QStringLiteral("%1 overlaps %2")
                              .arg(describe(*shown[i]), describe(*shown[j]));
        }
        QSize needed;
        QSize room;
        if (textClipped(*shown[i], needed, room))
            faults << QStringLiteral("%1 needs %2x%3 for its text, has %4x%5")
                          .arg(describe(*shown[i]))
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(room.width())
                          .arg(room.height());
        // Recursing after this child's own checks gives a depth-first order of faults; a child is
        // only compared with its siblings, never with its parent.
        audit(*shown[i], faults);
    }
}

} // namespace

QStringList layoutFaults(const QWidget& window)
{
    QStringList faults;
    audit(window, faults);
    return faults;
}

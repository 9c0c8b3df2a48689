#pragma once

#include "uploader/control/TovrasendView.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QListWidget;
class QProgressBar;
class QPushButton;

// The uploader control's panel: the file list, the Start and Clear/Cancel
// buttons, the progress bar and the five text lines it draws itself, laid
// out on the control's 270 x 175 dialog-unit grid. It shows what the control
// hands it and reports clicks, double clicks and drops as signals; the rules
// behind them (locks, the busy state, the list) are the control's.
class TovrasendPanel : public QWidget
{
    Q_OBJECT

public:
    // The drawn text lines, in the order of their frames.
    using Lines = TovrasendView::Lines;
    // How the panel and its lines are drawn.
    struct Look
    {
        QColor background;
        bool backgroundKnown = true; // with no known colour nothing is filled
        QColor text;
        bool framed = true;       // a frame round the panel
        bool linesHidden = false; // no text lines at all
    };

    explicit TovrasendPanel(QWidget* parent = nullptr);

    QListWidget* listBox() const { return m_listBox; }
    QPushButton* startButton() const { return m_startButton; }
    QPushButton* clearButton() const { return m_clearButton; }
    QProgressBar* progressBar() const { return m_bar; }
    const Lines& lines() const { return m_lines; }

    // Stores what to draw and repaints.
    void showLines(const Lines& lines, const Look& look);
    void setEntries(const QStringList& texts);
    void selectEntry(int index);
    // The Clear/Cancel button's caption: Cancel while an upload runs.
    void showCancelCaption(bool cancel);
    // Drops are refused while an upload runs.
    void setDropsAccepted(bool accepted) { m_dropsAccepted = accepted; }

    // Hide bits: 1 Start, 2 Clear/Cancel, 8 the bar; 4 hides the list and
    // moves the bar and the lines up into its place.
    void applyHide(long bits);
    // A width or height of -1 keeps the laid-out one.
    void resizeBar(long width, long height);
    void setBarColor(const QColor& color);
    void setBarBackground(const QColor& color);
    // The bar's empty range, and the range of one upload.
    void resetBar();
    void startBar(int steps);
    void setBarValue(int steps);

signals:
    void startClicked();
    void clearClicked();
    void entryDoubleClicked(const QString& text);
    void filesDropped(const QStringList& paths);
    void aboutRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build();
    QRect frame(int index) const;

    QListWidget* m_listBox = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QProgressBar* m_bar = nullptr;
    QRect m_listPlace;
    QRect m_barPlace;
    QRect m_frames[5];
    int m_frameShift = 0;
    bool m_dropsAccepted = true;
    Lines m_lines;
    Look m_look;
};

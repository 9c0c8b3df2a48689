/*
 * Builds a fixed-size panel whose file list, Start and Clear buttons and progress bar are placed
 * in dialog units, and paints the five text lines (count, remaining, status, progress, target) in
 * frames below them. The core drives the panel through showLines, setEntries, selectEntry,
 * applyHide and the bar calls, and the panel reports clicks, double-clicks, right clicks and file
 * drops back through signals. Hiding the list moves the bar to the list's place and shifts the
 * text frames up by the list's height.
 */
#include "uploader/control/TovrasendPanel.h"

#include <QDragEnterEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

namespace {

// Panel places in dialog units (x, y, width, height) of the 270 x 175 panel.
constexpr int ListPlace[4] = {6, 6, 210, 79};
constexpr int StartPlace[4] = {221, 6, 41, 27};
constexpr int ClearPlace[4] = {221, 39, 41, 22};
constexpr int BarPlace[4] = {6, 91, 210, 11};
// Count, remaining, status, progress and target lines.
constexpr int FramePlaces[5][4] = {{6, 115, 124, 14},
                                   {132, 115, 135, 12},
                                   {6, 131, 121, 14},
                                   {132, 131, 137, 13},
                                   {5, 153, 257, 14}};

// Dialog units of a 9-point font: 4 horizontal units to 6 pixels, 8 vertical units to 13.
QRect dialogRect(const int place[4])
{
    // Integer division truncates. For example, ListPlace {6, 6, 210, 79} becomes x 9, y 9, width
    // 315 and height 128 pixels.
    return QRect(place[0] * 3 / 2, place[1] * 13 / 8, place[2] * 3 / 2, place[3] * 13 / 8);
}

} // namespace

TovrasendPanel::TovrasendPanel(QWidget* parent) : QWidget(parent)
{
    build();
}

void TovrasendPanel::build()
{
    // 405 by 284 pixels; 175 * 13 / 8 truncates from 284.375.
    setFixedSize(270 * 3 / 2, 175 * 13 / 8);
    setAcceptDrops(true);
    m_listBox = new QListWidget(this);
    m_listBox->setGeometry(dialogRect(ListPlace));
    // The list sorts itself, so its rows follow the sort order, not the order given to setEntries,
    // and selectEntry's index counts sorted rows.
    m_listBox->setSortingEnabled(true);
    connect(m_listBox, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { emit entryDoubleClicked(item->text()); });
    m_startButton = new QPushButton(QStringLiteral("開始"), this);
    m_startButton->setGeometry(dialogRect(StartPlace));
    connect(m_startButton, &QPushButton::clicked, this, &TovrasendPanel::startClicked);
    m_clearButton = new QPushButton(QStringLiteral("クリア"), this);
    m_clearButton->setGeometry(dialogRect(ClearPlace));
    connect(m_clearButton, &QPushButton::clicked, this, &TovrasendPanel::clearClicked);
    m_bar = new QProgressBar(this);
    m_bar->setGeometry(dialogRect(BarPlace));
    m_bar->setTextVisible(false);
    resetBar();
    // Both places are saved before any move or resize: applyHide moves the bar to the saved list
    // place, and resizeBar falls back to the saved bar size.
    m_listPlace = m_listBox->geometry();
    m_barPlace = m_bar->geometry();
    for (int i = 0; i < 5; ++i)
        m_frames[i] = dialogRect(FramePlaces[i]);
    // Starts disabled, like the core's Start state before its first update.
    m_startButton->setEnabled(false);
}

void TovrasendPanel::showLines(const Lines& lines, const Look& look)
{
    m_lines = lines;
    m_look = look;
    update();
}

void TovrasendPanel::setEntries(const QStringList& texts)
{
    m_listBox->clear();
    m_listBox->addItems(texts);
}

void TovrasendPanel::selectEntry(int index)
{
    m_listBox->setCurrentRow(index);
}

void TovrasendPanel::showCancelCaption(bool cancel)
{
    m_clearButton->setText(cancel ? QStringLiteral("キャンセル") : QStringLiteral("クリア"));
}

void TovrasendPanel::applyHide(long bits)
{
    // The bits of Hide: 1 hides Start, 2 hides Clear, 4 hides the list, and 8 hides the bar.
    m_startButton->setVisible(!(bits & 1));
    m_clearButton->setVisible(!(bits & 2));
    m_bar->setVisible(!(bits & 8));
    if (bits & 4) {
        m_listBox->setVisible(false);
        m_bar->move(m_listPlace.topLeft());
        // The shift equals the list's height (128 pixels), which frame() subtracts from each text
        // frame.
        m_frameShift = m_listPlace.height();
    } else {
        m_listBox->setVisible(true);
    }
    update();
}

void TovrasendPanel::resizeBar(long width, long height)
{
    // -1 keeps the built-in size, and any other negative value is clamped to 0.
    const int w = width == -1 ? m_barPlace.width() : static_cast<int>(width);
    const int h = height == -1 ? m_barPlace.height() : static_cast<int>(height);
    m_bar->resize(std::max(w, 0), std::max(h, 0));
}

void TovrasendPanel::setBarColor(const QColor& color)
{
    QPalette palette = m_bar->palette();
    palette.setColor(QPalette::Highlight, color);
    m_bar->setPalette(palette);
}

void TovrasendPanel::setBarBackground(const QColor& color)
{
    QPalette palette = m_bar->palette();
    palette.setColor(QPalette::Window, color);
    m_bar->setPalette(palette);
}

// A Qt bar with an empty range would show a busy animation, so the empty
// range is one step with no value.
void TovrasendPanel::resetBar()
{
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
}

void TovrasendPanel::startBar(int steps)
{
    m_bar->setRange(0, steps);
    m_bar->setValue(0);
}

void TovrasendPanel::setBarValue(int steps)
{
    m_bar->setValue(steps);
}

// ---- drawing

QRect TovrasendPanel::frame(int index) const
{
    // The index follows FramePlaces: 0 count, 1 remaining, 2 status, 3 progress and 4 target.
    return m_frames[index].translated(0, -m_frameShift);
}

void TovrasendPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without a known background, the widget's own background shows through.
    if (m_look.backgroundKnown)
        painter.fillRect(rect(), m_look.background);
    if (m_look.framed) {
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // Hiding the lines still leaves the background and the border drawn.
    if (m_look.linesHidden)
        return;
    painter.setPen(m_look.text);
    const QString lines[5] = {m_lines.count, m_lines.remaining, m_lines.status, m_lines.progress,
                              m_lines.target};
    for (int i = 0; i < 5; ++i) {
        const QRect place = frame(i);
        // Each frame is refilled before its text is drawn on it.
        if (m_look.backgroundKnown)
            painter.fillRect(place, m_look.background);
        painter.drawText(place, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
    }
}

void TovrasendPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // A right-button release asks for the about box and is not passed on to QWidget.
    if (event->button() == Qt::RightButton) {
        emit aboutRequested();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- drops of local files onto the list

void TovrasendPanel::dragEnterEvent(QDragEnterEvent* event)
{
    // Any URL drag is accepted on entry; dragMoveEvent then decides whether the pointer is over
    // the list.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TovrasendPanel::dragMoveEvent(QDragMoveEvent* event)
{
    // The position is in panel coordinates, the same ones the list's geometry uses, and a hidden
    // list takes no drops.
    const bool overList =
        m_listBox->isVisible() && m_listBox->geometry().contains(event->position().toPoint());
    if (overList && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TovrasendPanel::dropEvent(QDropEvent* event)
{
    // While m_dropsAccepted is false, drops are refused even over the list.
    if (!m_dropsAccepted || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Non-local URLs are skipped silently; a drop made only of them is ignored below.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(paths);
}

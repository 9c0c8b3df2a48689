/*
 * Builds the manual camera window around a CameraPanel. The controls shared with the other camera
 * window are laid out with this window's arrow buttons, brightness steps and command buttons, and
 * each control's signal goes to a handler that passes the value or step to the panel. Data comes
 * back the other way: the panel's displayChanged, statusShown and waitingChanged signals redraw
 * the controls, set the status label and lock the window while the camera is asked. The panel's
 * load step runs on the first show only. 閉じる, Escape and the close box hide the window and emit
 * closed().
 */
#include "station/windows/Form3.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

const QString kCaption = QStringLiteral("Halvex　ver3.12　カメラコントロ－ル");

// Arrow buttons for the pan, tilt, zoom and brightness groups. With auto-repeat off, holding one
// down still gives a single click and so a single step.
QToolButton* newArrowButton(Qt::ArrowType arrow, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(false);
    return button;
}

} // namespace

// The order matters: the controls exist only after buildWindow, the handlers connect to them, and
// showDisplay then draws the panel's current display so the first show has values in it.
Form3::Form3(CameraState& camera, QWidget* parent) : QDialog(parent), m_panel(camera)
{
    setWindowTitle(kCaption);
    buildWindow();
    orderTabs();
    connectHandlers();
    showDisplay();
}

// m_waitCursor tells whether showWaiting(true) pushed an override cursor that was never popped;
// without this, that cursor would outlive the window.
Form3::~Form3()
{
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
}

void Form3::buildWindow()
{
    // Use::Operated builds the shared controls for a window the operator works, on the panel's
    // link. The layout below places them, so this call comes first.
    buildCameraControls(this, m_panel.link(), Use::Operated);
    QGroupBox* camera = buildCameraBox(this);

    auto* panTilt = new QGroupBox(this);
    auto* panTiltGrid = new QGridLayout(panTilt);
    HScroll2->setMinimumWidth(220);
    VScroll1->setMinimumHeight(140);
    Command6 = newArrowButton(Qt::LeftArrow, panTilt);
    Command5 = newArrowButton(Qt::RightArrow, panTilt);
    Command7 = newArrowButton(Qt::UpArrow, panTilt);
    Command8 = newArrowButton(Qt::DownArrow, panTilt);
    // Arrow buttons form a cross around Label9 in rows 1 to 3, the tilt bar and Label10 take
    // columns 3 and 4, and the pan bar runs under the cross.
    panTiltGrid->addWidget(Label2, 0, 0, 1, 3);
    panTiltGrid->addWidget(Command7, 1, 1, Qt::AlignCenter);
    panTiltGrid->addWidget(Command6, 2, 0, Qt::AlignCenter);
    panTiltGrid->addWidget(Label9, 2, 1);
    panTiltGrid->addWidget(Command5, 2, 2, Qt::AlignCenter);
    panTiltGrid->addWidget(Command8, 3, 1, Qt::AlignCenter);
    panTiltGrid->addWidget(VScroll1, 1, 3, 3, 1, Qt::AlignHCenter);
    panTiltGrid->addWidget(Label10, 1, 4, 3, 1);
    panTiltGrid->addWidget(HScroll2, 4, 0, 1, 3);

    auto* zoom = new QGroupBox(this);
    auto* zoomGrid = new QGridLayout(zoom);
    Label5 = new QLabel(QStringLiteral("WIDE"), zoom);
    Label4 = new QLabel(QStringLiteral("TELE"), zoom);
    Command10 = newArrowButton(Qt::LeftArrow, zoom);
    Command9 = newArrowButton(Qt::RightArrow, zoom);
    zoomGrid->addWidget(Label3, 0, 0);
    zoomGrid->addWidget(Label16, 0, 1, 1, 2);
    zoomGrid->addWidget(Label5, 1, 0);
    zoomGrid->addWidget(HScroll1, 1, 1, 1, 2);
    zoomGrid->addWidget(Label4, 1, 3);
    zoomGrid->addWidget(Command10, 2, 1, Qt::AlignLeft);
    zoomGrid->addWidget(Command9, 2, 2, Qt::AlignRight);

    auto* exposure = new QGroupBox(this);
    auto* exposureGrid = new QGridLayout(exposure);
    Label19 = new QLabel(QStringLiteral("暗"), exposure);
    Label20 = new QLabel(QStringLiteral("明"), exposure);
    Command11 = newArrowButton(Qt::LeftArrow, exposure);
    Command12 = newArrowButton(Qt::RightArrow, exposure);
    exposureGrid->addWidget(Label22, 0, 0);
    exposureGrid->addWidget(Check1, 0, 1);
    exposureGrid->addWidget(Label18, 1, 0);
    exposureGrid->addWidget(Label19, 1, 1);
    exposureGrid->addWidget(BrightBar, 1, 2);
    exposureGrid->addWidget(Label20, 1, 3);
    exposureGrid->addWidget(Command11, 2, 1);
    exposureGrid->addWidget(Command12, 2, 3);
    exposureGrid->addWidget(Label12, 3, 0);
    exposureGrid->addWidget(OnOffSw, 3, 1, 1, 3, Qt::AlignLeft);

    CmdHome = new QPushButton(QStringLiteral("HOME"), this);
    CmdReset = new QPushButton(QStringLiteral("リセット"), this);
    CmdCamInfo = new QPushButton(QStringLiteral("情報取得"), this);
    CmdEnd = new QPushButton(QStringLiteral("閉じる"), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {CmdHome, CmdReset, CmdCamInfo, CmdEnd})
        buttons->addWidget(button);

    TxtLastSndDat = new QLineEdit(QStringLiteral("最終送信デ－タ"), this);
    TxtLastSndDat->setReadOnly(true);

    // Camera and exposure groups go on top and pan/tilt and zoom below them; the command buttons,
    // the link view and the last-sent line each span both columns.
    auto* page = new QGridLayout(this);
    page->addWidget(camera, 0, 0);
    page->addWidget(exposure, 0, 1);
    page->addWidget(panTilt, 1, 0);
    page->addWidget(zoom, 1, 1, Qt::AlignTop);
    page->addLayout(buttons, 2, 0, 1, 2);
    page->addWidget(linkView, 3, 0, 1, 2);
    page->addWidget(TxtLastSndDat, 4, 0, 1, 2);
}

// The keyboard goes through the panel as it is laid out, group by group.
void Form3::orderTabs()
{
    const QList<QWidget*> order = {Combo1,
                                   Combo4,
                                   Combo3,
                                   HScroll2,
                                   VScroll1,
                                   Command6,
                                   Command5,
                                   Command7,
                                   Command8,
                                   HScroll1,
                                   Command10,
                                   Command9,
                                   Check1,
                                   Command11,
                                   Command12,
                                   OnOffSw,
                                   CmdHome,
                                   CmdReset,
                                   CmdCamInfo,
                                   CmdEnd,
                                   linkView->TxtSendDat,
                                   linkView->TxtRcvDat,
                                   linkView->TxtByte,
                                   TxtLastSndDat};
    // Each call links one control to the next. The 24 entries give 23 pairs, from (Combo1, Combo4)
    // to (TxtByte, TxtLastSndDat).
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void Form3::connectHandlers()
{
    // activated fires only on a user's choice, not on setCurrentIndex, so lists set from code send
    // nothing to the panel.
    connect(Combo1, &QComboBox::activated, this, &Form3::Combo1_Click);
    connect(Combo4, &QComboBox::activated, this, &Form3::Combo4_Click);
    connect(Combo3, &QComboBox::activated, this, &Form3::Combo3_Click);
    // valueChanged carries each settled value to the panel's change calls. sliderMoved, connected
    // below, carries the thumb's position while it is dragged.
    connect(HScroll2, &QScrollBar::valueChanged, this, &Form3::HScroll2_Change);
    connect(VScroll1, &QScrollBar::valueChanged, this, &Form3::VScroll1_Change);
    connect(HScroll1, &QScrollBar::valueChanged, this, &Form3::HScroll1_Change);
    connect(HScroll2, &QScrollBar::sliderMoved, this, &Form3::HScroll2_Scroll);
    connect(VScroll1, &QScrollBar::sliderMoved, this, &Form3::VScroll1_Scroll);
    connect(HScroll1, &QScrollBar::sliderMoved, this, &Form3::HScroll1_Scroll);
    connect(Command5, &QToolButton::clicked, this, &Form3::Command5_Click);
    connect(Command6, &QToolButton::clicked, this, &Form3::Command6_Click);
    connect(Command7, &QToolButton::clicked, this, &Form3::Command7_Click);
    connect(Command8, &QToolButton::clicked, this, &Form3::Command8_Click);
    connect(Command9, &QToolButton::clicked, this, &Form3::Command9_Click);
    connect(Command10, &QToolButton::clicked, this, &Form3::Command10_Click);
    // toggled fires for any change of the box, whether from a click or from code.
    connect(Check1, &QCheckBox::toggled, this, &Form3::Check1_Click);
    connect(Command11, &QToolButton::clicked, this, &Form3::Command11_Click);
    connect(Command12, &QToolButton::clicked, this, &Form3::Command12_Click);
    connect(OnOffSw, &OnOffSwitch::StateChanged, this, &Form3::OnOffSw_StateChanged);
    connect(CmdHome, &QPushButton::clicked, this, &Form3::CmdHome_Click);
    connect(CmdReset, &QPushButton::clicked, this, &Form3::CmdReset_Click);
    connect(CmdCamInfo, &QPushButton::clicked, this, &Form3::CmdCamInfo_Click);
    connect(CmdEnd, &QPushButton::clicked, this, &Form3::CmdEnd_Click);

    // A new display redraws every control, a status text goes straight to the link view's label,
    // and a change of the waiting state locks or frees the window.
    connect(&m_panel, &CameraPanel::displayChanged, this, &Form3::showDisplay);
    connect(&m_panel, &CameraPanel::statusShown, linkView->LblStatus, &QLabel::setText);
    connect(&m_panel, &CameraPanel::waitingChanged, this, &Form3::showWaiting);
}

void Form3::showDisplay()
{
    const CameraPanel::Display& shown = m_panel.display();
    showCamera(shown);
    // Both brightness steps follow the panel's brightEnabled flag together.
    Command11->setEnabled(shown.brightEnabled);
    Command12->setEnabled(shown.brightEnabled);
}

// While the camera is asked the panel takes no input and shows it.
void Form3::showWaiting(bool waiting)
{
    // QApplication's override cursors stack, so each setOverrideCursor needs exactly one restore.
    // Comparing with m_waitCursor makes two true calls in a row push one cursor, and a false
    // without a true pops none.
    if (waiting != m_waitCursor) {
        if (waiting)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
        m_waitCursor = waiting;
    }
    // A disabled window takes no clicks or keys, so no second command can start while the camera
    // answers. reject below covers the close box.
    setEnabled(!waiting);
}

void Form3::showEvent(QShowEvent* event)
{
    // The window is hidden, not destroyed, between uses. Without this flag the panel's Form_Load
    // would run at every opening.
    if (!m_loaded) {
        m_loaded = true;
        m_panel.Form_Load();
    }
    QDialog::showEvent(event);
}

void Form3::Init_Form()
{
    m_panel.Init_Form();
}

bool Form3::CamInfo_Read()
{
    return m_panel.CamInfo_Read();
}

void Form3::Wait_Mode(const QString& mode)
{
    m_panel.Wait_Mode(mode);
}

bool Form3::Send_Bright(const QString& direction)
{
    // Only "UP" in any case, such as "up" or "Up", picks Brightness::Up. "DOWN" and every other
    // text, the empty one included, pick Down.
    return m_panel.Send_Bright(direction.toUpper() == QLatin1String("UP")
                                   ? ViscaCommands::Brightness::Up
                                   : ViscaCommands::Brightness::Down);
}

void Form3::Combo1_Click()
{
    m_panel.selectModel(Combo1->currentIndex());
}

void Form3::Combo4_Click()
{
    m_panel.selectAddress(Combo4->currentIndex());
}

void Form3::Combo3_Click()
{
    m_panel.selectSpeed(Combo3->currentIndex());
}

void Form3::HScroll2_Change()
{
    m_panel.changePan(HScroll2->value());
}

void Form3::VScroll1_Change()
{
    // A vertical scroll bar's value grows toward the bottom, so the panel gets the negated value
    // and moving the thumb up gives a larger tilt. Example: value 30 sends -30, and value -30
    // sends 30.
    m_panel.changeTilt(-VScroll1->value());
}

void Form3::HScroll1_Change()
{
    m_panel.changeZoom(HScroll1->value());
}

void Form3::HScroll2_Scroll()
{
    m_panel.showDraggedPan(HScroll2->sliderPosition());
}

void Form3::VScroll1_Scroll()
{
    // Negated as in VScroll1_Change, so a dragged thumb and a settled one report the same sign.
    m_panel.showDraggedTilt(-VScroll1->sliderPosition());
}

void Form3::HScroll1_Scroll()
{
    m_panel.showDraggedZoom(HScroll1->sliderPosition());
}

void Form3::Command5_Click()
{
    // Steps go to the panel as +1 or -1. Command5 (right) pans +1 and Command6 (left) -1; Command7
    // (up) tilts +1 and Command8 (down) -1; Command9 (on the TELE side) zooms +1 and Command10 -1.
    m_panel.stepPan(+1);
}

void Form3::Command6_Click()
{
    m_panel.stepPan(-1);
}

void Form3::Command7_Click()
{
    m_panel.stepTilt(+1);
}

void Form3::Command8_Click()
{
    m_panel.stepTilt(-1);
}

void Form3::Command9_Click()
{
    m_panel.stepZoom(+1);
}

void Form3::Command10_Click()
{
    m_panel.stepZoom(-1);
}

void Form3::Check1_Click()
{
    m_panel.setAutoExposure(Check1->isChecked());
}

void Form3::Command11_Click()
{
    m_panel.darker();
}

void Form3::Command12_Click()
{
    m_panel.brighter();
}

void Form3::OnOffSw_StateChanged()
{
    // The switch's Value() is read on each state change and passed whole to setPower.
    m_panel.setPower(OnOffSw->Value());
}

void Form3::CmdHome_Click()
{
    m_panel.home();
}

void Form3::CmdReset_Click()
{
    m_panel.reset();
}

void Form3::CmdCamInfo_Click()
{
    m_panel.readCameraAndReport();
}

void Form3::CmdEnd_Click()
{
    // The window is hidden before closed() goes out, so the main window, which re-enables itself
    // on that signal, already finds it gone.
    hide();
    emit closed();
}

// While a transaction runs the panel is disabled and cannot be closed by its
// buttons; the close box waits for the same, at most the transaction's bound.
void Form3::reject()
{
    // While the panel waits, the close box does nothing; the next press after the wait closes the
    // window. QDialog::reject is never called, so finished() and rejected() are not emitted, and
    // closed() is the only notice.
    if (m_panel.isWaiting())
        return;
    CmdEnd_Click();
}

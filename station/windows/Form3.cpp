#include "station/windows/Form3.h"

#include "base/StationMessageBox.h"
#include "base/ui/OnOffSwitch.h"
#include "base/ui/RangeBar.h"
#include "camera/CameraState.h"
#include "camera/Mod_EVI.h"
#include "station/windows/CamLinkView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Halvex　ver3.12　カメラコントロ－ル");
const QString kReceiveOk = QStringLiteral("Receive data OK.");
const QString kReceiveError = QStringLiteral("Receive data error.");

constexpr int kSpeedEntryAtLoad = 4;

QToolButton* newArrowButton(Qt::ArrowType arrow, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(false);
    return button;
}

QLabel* newStepLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-10")) + 12);
    return label;
}

// Bars report a release (and the program's own settings) as a change; the
// thumb's moves in between only refresh the step labels.
QScrollBar* newStepBar(Qt::Orientation orientation, int minimum, int maximum, QWidget* parent)
{
    auto* bar = new QScrollBar(orientation, parent);
    bar->setRange(minimum, maximum);
    bar->setPageStep(1);
    bar->setTracking(false);
    return bar;
}

int midpoint(const RangeBar& bar)
{
    return (bar.Max() - bar.Min()) / 2;
}

} // namespace

Form3::Form3(CameraState& camera, QWidget* parent) : QDialog(parent), m_camera(camera)
{
    setWindowTitle(kCaption);
    m_link.setCameraAddrSource([this] { return m_camera.Camera_Addr; });
    buildWindow();
    connectHandlers();
}

Form3::~Form3()
{
    if (m_waiting)
        QApplication::restoreOverrideCursor();
}

void Form3::buildWindow()
{
    auto* camera = new QGroupBox(this);
    auto* cameraGrid = new QGridLayout(camera);
    Label1 = new QLabel(QStringLiteral("カメラ機種選択"), camera);
    Combo1 = new QComboBox(camera);
    Combo1->addItems(Mod_EVI::modelNames());
    Label11 = new QLabel(QStringLiteral("カメラアドレス"), camera);
    Combo4 = new QComboBox(camera);
    for (int address = 1; address <= 7; ++address)
        Combo4->addItem(QString::number(address));
    Label6 = new QLabel(QStringLiteral("パン/チルト移動速度"), camera);
    Combo3 = new QComboBox(camera);
    for (int speed = 1; speed <= 14; ++speed)
        Combo3->addItem(QString::number(speed));
    cameraGrid->addWidget(Label1, 0, 0);
    cameraGrid->addWidget(Combo1, 0, 1);
    cameraGrid->addWidget(Label11, 1, 0);
    cameraGrid->addWidget(Combo4, 1, 1);
    cameraGrid->addWidget(Label6, 2, 0);
    cameraGrid->addWidget(Combo3, 2, 1);

    // Pan and tilt: the tilt bar's top is up, so its value is the negated step.
    auto* panTilt = new QGroupBox(this);
    auto* panTiltGrid = new QGridLayout(panTilt);
    Label2 = new QLabel(QStringLiteral("パン/チルト"), panTilt);
    HScroll2 = newStepBar(Qt::Horizontal, -10, 10, panTilt);
    HScroll2->setMinimumWidth(220);
    VScroll1 = newStepBar(Qt::Vertical, -10, 10, panTilt);
    VScroll1->setMinimumHeight(140);
    Label9 = newStepLabel(QStringLiteral("±0"), panTilt);
    Label10 = newStepLabel(QStringLiteral("±0"), panTilt);
    Command6 = newArrowButton(Qt::LeftArrow, panTilt);
    Command5 = newArrowButton(Qt::RightArrow, panTilt);
    Command7 = newArrowButton(Qt::UpArrow, panTilt);
    Command8 = newArrowButton(Qt::DownArrow, panTilt);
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
    Label3 = new QLabel(QStringLiteral("ZOOM"), zoom);
    Label5 = new QLabel(QStringLiteral("WIDE"), zoom);
    Label4 = new QLabel(QStringLiteral("TELE"), zoom);
    HScroll1 = newStepBar(Qt::Horizontal, 0, 10, zoom);
    Label16 = newStepLabel(QStringLiteral("0"), zoom);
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
    Label22 = new QLabel(QStringLiteral("AE"), exposure);
    Check1 = new QCheckBox(exposure);
    Label18 = new QLabel(QStringLiteral("明るさ"), exposure);
    Label19 = new QLabel(QStringLiteral("暗"), exposure);
    Label20 = new QLabel(QStringLiteral("明"), exposure);
    BrightBar = new RangeBar(exposure);
    BrightBar->setRange(0, 14);
    Command11 = newArrowButton(Qt::LeftArrow, exposure);
    Command12 = newArrowButton(Qt::RightArrow, exposure);
    Label12 = new QLabel(QStringLiteral("電源"), exposure);
    OnOffSw = new OnOffSwitch(exposure);
    OnOffSw->showOnOff(false);
    OnOffSw->setMinimumWidth(OnOffSw->fontMetrics().horizontalAdvance(QStringLiteral("OFF")) + 40);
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

    linkView = new CamLinkView(m_link, this);
    TxtLastSndDat = new QLineEdit(QStringLiteral("最終送信デ－タ"), this);
    TxtLastSndDat->setReadOnly(true);

    auto* page = new QGridLayout(this);
    page->addWidget(camera, 0, 0);
    page->addWidget(exposure, 0, 1);
    page->addWidget(panTilt, 1, 0);
    page->addWidget(zoom, 1, 1, Qt::AlignTop);
    page->addLayout(buttons, 2, 0, 1, 2);
    page->addWidget(linkView, 3, 0, 1, 2);
    page->addWidget(TxtLastSndDat, 4, 0, 1, 2);
}

void Form3::connectHandlers()
{
    connect(Combo1, &QComboBox::activated, this, &Form3::Combo1_Click);
    connect(Combo4, &QComboBox::activated, this, &Form3::Combo4_Click);
    connect(Combo3, &QComboBox::activated, this, &Form3::Combo3_Click);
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
    // The box reports every change of its value, the program's own too.
    connect(Check1, &QCheckBox::toggled, this, &Form3::Check1_Click);
    connect(Command11, &QToolButton::clicked, this, &Form3::Command11_Click);
    connect(Command12, &QToolButton::clicked, this, &Form3::Command12_Click);
    connect(OnOffSw, &OnOffSwitch::StateChanged, this, &Form3::OnOffSw_StateChanged);
    connect(CmdHome, &QPushButton::clicked, this, &Form3::CmdHome_Click);
    connect(CmdReset, &QPushButton::clicked, this, &Form3::CmdReset_Click);
    connect(CmdCamInfo, &QPushButton::clicked, this, &Form3::CmdCamInfo_Click);
    connect(CmdEnd, &QPushButton::clicked, this, &Form3::CmdEnd_Click);
}

void Form3::showEvent(QShowEvent* event)
{
    if (!m_loaded) {
        m_loaded = true;
        Form_Load();
    }
    QDialog::showEvent(event);
}

// The load of the panel, at its first showing only.
void Form3::Form_Load()
{
    Event_Enable = false;
    Combo1->setCurrentIndex(0);
    Combo1_Click();
    Combo3->setCurrentIndex(kSpeedEntryAtLoad);
    Combo3_Click();
    Combo4->setCurrentIndex(0);
    Combo4_Click();
    Event_Enable = true;
    BrightBar->setValue(midpoint(*BrightBar));
    Update_PanPos();
    Update_TiltPos();
}

void Form3::Init_Form()
{
    alignWithCameraState();
    Prev_Zoom = std::int16_t(HScroll1->value());
    Prev_Pan = std::int16_t(HScroll2->value());
    Prev_Tilt = std::int16_t(VScroll1->value());
    Prev_AE = Check1->isChecked();
    Prev_Power = OnOffSw->Value();
    Event_Enable = true;
    Busy_Zoom = Busy_Pan = Busy_Tilt = Busy_AE = Busy_Power = false;
    reportCamInfo(CamInfo_Read());
}

// The remote service shares the camera state and the model tables: while the
// panel was hidden it may have chosen the other model, address or speed, or
// loaded the other model's tables. The panel takes them over, quietly,
// before it reads the camera, so it never sends with stale tables.
void Form3::alignWithCameraState()
{
    Event_Enable = false;
    const int model = Combo1->findText(m_camera.Camera_type);
    if (model >= 0)
        Combo1->setCurrentIndex(model);
    Combo1_Click();
    const int address = Combo4->findText(QString::number(m_camera.Camera_Addr));
    if (address >= 0)
        Combo4->setCurrentIndex(address);
    Combo4_Click();
    const qsizetype speed = Mod_EVI::Speed_Table().indexOf(m_camera.Pan_spd);
    if (speed >= 0)
        Combo3->setCurrentIndex(int(speed));
    HScroll2->setValue(m_camera.Right_count);
    VScroll1->setValue(-m_camera.Up_count);
    HScroll1->setValue(m_camera.Wide_count);
    Event_Enable = true;
}

void Form3::reportCamInfo(bool ok)
{
    if (ok) {
        setStatus(kReceiveOk);
        return;
    }
    setStatus(kReceiveError);
    StationMessageBox::hook().show(MessageBoxHook::Icon::Warning,
                                   StationMessageBox::applicationTitle(),
                                   QStringLiteral("カメラの情報を取得できませんでした"));
}

void Form3::setStatus(const QString& text)
{
    linkView->LblStatus->setText(text);
}

bool Form3::CamInfo_Read()
{
    Wait_Mode(QStringLiteral("ON"));
    const bool ok = readCameraIntoPanel();
    Wait_Mode(QStringLiteral("OFF"));
    return ok;
}

// The four inquiries in order; the first that fails ends the reading, and
// what the ones before it set stays on the panel.
bool Form3::readCameraIntoPanel()
{
    QString pan, tilt, zoom, ae, power;
    if (!m_link.Link_GetPanTilt(pan, tilt))
        return false;
    SetPanel_PanTilt(pan, tilt);
    if (!m_link.Link_GetZoom(zoom))
        return false;
    SetPanel_Zoom(zoom);
    if (!m_link.Link_GetAE(ae))
        return false;
    SetPanel_AE(ae);
    if (!m_link.Link_GetPower(power))
        return false;
    SetPanel_Power(power);
    return true;
}

void Form3::Wait_Mode(const QString& mode)
{
    const QString upper = mode.toUpper();
    if (upper == QLatin1String("ON")) {
        if (!m_waiting)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waiting = true;
        setEnabled(false);
    } else if (upper == QLatin1String("OFF")) {
        if (m_waiting)
            QApplication::restoreOverrideCursor();
        m_waiting = false;
        setEnabled(true);
    }
}

void Form3::SetPanel_PanTilt(const QString& pan, const QString& tilt)
{
    Event_Enable = false;
    if (const auto row = Mod_EVI::Find_NearestRow(Mod_EVI::Pan_Table(), pan)) {
        const Mod_EVI::StepRow& found = Mod_EVI::Pan_Table()[*row];
        m_camera.Hor_pos = Mod_EVI::Nibble_Spread(found.position);
        HScroll2->setValue(found.step.toInt());
    }
    if (const auto row = Mod_EVI::Find_NearestRow(Mod_EVI::Tilt_Table(), tilt)) {
        const Mod_EVI::StepRow& found = Mod_EVI::Tilt_Table()[*row];
        m_camera.Var_pos = Mod_EVI::Nibble_Spread(found.position);
        VScroll1->setValue(-found.step.toInt());
    }
    Event_Enable = true;
}

void Form3::SetPanel_Zoom(const QString& zoom)
{
    Event_Enable = false;
    if (const auto index = Mod_EVI::Find_NearestRow(Mod_EVI::Zoom_Table(), zoom)) {
        m_camera.ZOOM_pos = Mod_EVI::Nibble_Spread(Mod_EVI::Zoom_Table()[*index]);
        HScroll1->setValue(*index);
    }
    Event_Enable = true;
}

void Form3::SetPanel_AE(const QString& mode)
{
    Event_Enable = false;
    if (mode == QLatin1String("FA"))
        Check1->setChecked(true);
    else if (mode == QLatin1String("BM"))
        Check1->setChecked(false);
    // Run directly as well: an unchanged box raises no change of its own.
    Check1_Click();
    Event_Enable = true;
}

void Form3::SetPanel_Power(const QString& state)
{
    Event_Enable = false;
    if (state == QLatin1String("ON"))
        OnOffSw->setValue(true);
    else if (state == QLatin1String("OFF"))
        OnOffSw->setValue(false);
    Event_Enable = true;
}

void Form3::Update_PanPos()
{
    m_camera.Right_count = HScroll2->value();
    Label9->setText(Mod_EVI::stepText(m_camera.Right_count));
    if (const auto row = Mod_EVI::Find_StepRow(Mod_EVI::Pan_Table(), m_camera.Right_count))
        m_camera.Hor_pos = Mod_EVI::Nibble_Spread(Mod_EVI::Pan_Table()[*row].position);
}

void Form3::Update_TiltPos()
{
    m_camera.Up_count = -VScroll1->value();
    Label10->setText(Mod_EVI::stepText(m_camera.Up_count));
    if (const auto row = Mod_EVI::Find_StepRow(Mod_EVI::Tilt_Table(), m_camera.Up_count))
        m_camera.Var_pos = Mod_EVI::Nibble_Spread(Mod_EVI::Tilt_Table()[*row].position);
}

void Form3::Update_ZoomPos()
{
    m_camera.Wide_count = HScroll1->value();
    Label16->setText(QString::number(m_camera.Wide_count));
    const QStringList& zoom = Mod_EVI::Zoom_Table();
    if (m_camera.Wide_count >= 0 && m_camera.Wide_count < zoom.size())
        m_camera.ZOOM_pos = Mod_EVI::Nibble_Spread(zoom[m_camera.Wide_count]);
}

void Form3::Update_BrightCtrl()
{
    const bool brightMode = !Check1->isChecked();
    Command11->setEnabled(brightMode);
    Command12->setEnabled(brightMode);
    if (!brightMode)
        BrightBar->setValue(midpoint(*BrightBar));
}

void Form3::Update_PowerSw()
{
    OnOffSw->showOnOff(OnOffSw->Value());
}

bool Form3::runCommand(const QString& body)
{
    m_link.setTxtSendDat(m_link.commandText(body));
    return runSendBox();
}

bool Form3::runSendBox()
{
    Wait_Mode(QStringLiteral("ON"));
    const bool ok = m_link.Link_Transact(QStringLiteral("CMD"));
    setStatus(ok ? kReceiveOk : kReceiveError);
    Wait_Mode(QStringLiteral("OFF"));
    return ok;
}

bool Form3::Send_Bright(const QString& direction)
{
    const QString upper = direction.toUpper();
    QString body;
    if (upper == QLatin1String("UP"))
        body = QStringLiteral("01040D02FF");
    else if (upper == QLatin1String("DOWN"))
        body = QStringLiteral("01040D03FF");
    if (!body.isEmpty())
        m_link.setTxtSendDat(m_link.commandText(body));
    return runSendBox();
}

void Form3::Combo1_Click()
{
    m_camera.Camera_type = Combo1->currentText();
    Mod_EVI::Load_CamTables(m_camera.Camera_type);
    Mod_EVI::CamRange tilt, pan, zoom;
    if (Mod_EVI::Set_CamRanges(m_camera.Camera_type, tilt, pan, zoom)) {
        VScroll1->setRange(tilt.minimum, tilt.maximum);
        HScroll2->setRange(pan.minimum, pan.maximum);
        HScroll1->setRange(zoom.minimum, zoom.maximum);
    }
    if (Event_Enable) {
        resetControlsQuietly();
        reportCamInfo(CamInfo_Read());
    }
}

// After a change of camera nothing shown may stand for the old one: bars at
// 0, AE on, power off, without a command.
void Form3::resetControlsQuietly()
{
    Event_Enable = false;
    VScroll1->setValue(0);
    HScroll2->setValue(0);
    HScroll1->setValue(0);
    Check1->setChecked(true);
    OnOffSw->setValue(false);
    Event_Enable = true;
}

void Form3::Combo4_Click()
{
    if (Event_Enable)
        resetControlsQuietly();
    m_camera.Camera_Addr = Combo4->currentText().toInt();
    if (Event_Enable)
        reportCamInfo(CamInfo_Read());
}

void Form3::Combo3_Click()
{
    const QString speed = Mod_EVI::Speed_Table().value(Combo3->currentIndex());
    m_camera.Tilt_spd = speed;
    m_camera.Pan_spd = speed;
}

QString Form3::panTiltCommand() const
{
    return QStringLiteral("010602") + m_camera.Pan_spd + m_camera.Tilt_spd + m_camera.Hor_pos +
           m_camera.Var_pos + QStringLiteral("FF");
}

void Form3::barChanged(QScrollBar* bar, bool& busy, std::int16_t& previous, void (Form3::*update)(),
                       const std::function<QString()>& command)
{
    if (busy)
        return;
    busy = true;
    bar->setEnabled(false);
    (this->*update)();
    if (Event_Enable && !runCommand(command())) {
        bar->setValue(previous);
        (this->*update)();
    }
    previous = std::int16_t(bar->value());
    bar->setEnabled(true);
    busy = false;
}

void Form3::HScroll2_Change()
{
    barChanged(HScroll2, Busy_Pan, Prev_Pan, &Form3::Update_PanPos,
               [this] { return panTiltCommand(); });
}

void Form3::VScroll1_Change()
{
    barChanged(VScroll1, Busy_Tilt, Prev_Tilt, &Form3::Update_TiltPos,
               [this] { return panTiltCommand(); });
}

void Form3::HScroll1_Change()
{
    barChanged(HScroll1, Busy_Zoom, Prev_Zoom, &Form3::Update_ZoomPos, [this] {
        return QStringLiteral("010447") + m_camera.ZOOM_pos + QStringLiteral("FF");
    });
}

void Form3::HScroll2_Scroll()
{
    Label9->setText(Mod_EVI::stepText(HScroll2->sliderPosition()));
}

void Form3::VScroll1_Scroll()
{
    Label10->setText(Mod_EVI::stepText(-VScroll1->sliderPosition()));
}

void Form3::HScroll1_Scroll()
{
    Label16->setText(QString::number(HScroll1->sliderPosition()));
}

// One step of a bar; at the end of its range the button does nothing.
void Form3::stepBar(QScrollBar* bar, std::int16_t& previous, int delta)
{
    const int target = bar->value() + delta;
    if (target < bar->minimum() || target > bar->maximum())
        return;
    previous = std::int16_t(bar->value());
    bar->setValue(target);
}

void Form3::Command5_Click()
{
    stepBar(HScroll2, Prev_Pan, +1);
}

void Form3::Command6_Click()
{
    stepBar(HScroll2, Prev_Pan, -1);
}

void Form3::Command7_Click()
{
    stepBar(VScroll1, Prev_Tilt, -1);
}

void Form3::Command8_Click()
{
    stepBar(VScroll1, Prev_Tilt, +1);
}

void Form3::Command9_Click()
{
    stepBar(HScroll1, Prev_Zoom, +1);
}

void Form3::Command10_Click()
{
    stepBar(HScroll1, Prev_Zoom, -1);
}

void Form3::Check1_Click()
{
    if (Busy_AE)
        return;
    Busy_AE = true;
    Update_BrightCtrl();
    if (Event_Enable) {
        const QString body =
            Check1->isChecked() ? QStringLiteral("01043900FF") : QStringLiteral("0104390DFF");
        if (!runCommand(body)) {
            Check1->setChecked(Prev_AE);
            Update_BrightCtrl();
        }
    }
    Prev_AE = Check1->isChecked();
    Busy_AE = false;
}

// The bar only shows where the operator has taken the brightness; the
// command goes out even at its end, and a refused one leaves the bar alone.
void Form3::Command11_Click()
{
    if (Send_Bright(QStringLiteral("DOWN")) && BrightBar->Value() > BrightBar->Min())
        BrightBar->setValue(BrightBar->Value() - 1);
}

void Form3::Command12_Click()
{
    if (Send_Bright(QStringLiteral("UP")) && BrightBar->Value() < BrightBar->Max())
        BrightBar->setValue(BrightBar->Value() + 1);
}

void Form3::OnOffSw_StateChanged()
{
    if (Busy_Power)
        return;
    Busy_Power = true;
    Update_PowerSw();
    if (Event_Enable) {
        const QString body =
            OnOffSw->Value() ? QStringLiteral("01040002FF") : QStringLiteral("01040003FF");
        if (!runCommand(body)) {
            OnOffSw->setValue(Prev_Power);
            Update_PowerSw();
        }
    }
    Prev_Power = OnOffSw->Value();
    Busy_Power = false;
}

void Form3::CmdHome_Click()
{
    const int tilt = VScroll1->value();
    const int pan = HScroll2->value();
    Event_Enable = false;
    VScroll1->setValue(0);
    HScroll2->setValue(0);
    Event_Enable = true;
    if (!runCommand(QStringLiteral("010604FF"))) {
        Event_Enable = false;
        VScroll1->setValue(tilt);
        HScroll2->setValue(pan);
        Event_Enable = true;
    }
}

// Up to four transactions: home, full-auto exposure (only when AE was off),
// pan-tilt reset, zoom to wide (only when it was not there).
void Form3::CmdReset_Click()
{
    CmdHome_Click();
    Check1->setChecked(true);
    runCommand(QStringLiteral("010605FF"));
    HScroll1->setValue(0);
}

void Form3::CmdCamInfo_Click()
{
    reportCamInfo(CamInfo_Read());
}

void Form3::CmdEnd_Click()
{
    hide();
    emit closed();
}

// While a transaction runs the panel is disabled and cannot be closed by its
// buttons; the close box waits for the same, at most the transaction's bound.
void Form3::reject()
{
    if (m_waiting)
        return;
    CmdEnd_Click();
}

#include "station/windows/Form4.h"

#include "base/ui/OnOffSwitch.h"
#include "base/ui/RangeBar.h"
#include "camera/Mod_EVI.h"
#include "station/remote/RemoteService.h"
#include "station/windows/CamLinkView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

namespace {

const QString kCaption = QStringLiteral("Halvex　ver3.12　カメラ外部コントロ－ル表示");

// The window only shows: its controls look as usual but take no mouse or
// keyboard input.
template <typename Widget> Widget* displayOnly(Widget* widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
    return widget;
}

QScrollBar* newStepBar(Qt::Orientation orientation, QWidget* parent)
{
    auto* bar = displayOnly(new QScrollBar(orientation, parent));
    bar->setPageStep(1);
    return bar;
}

QLabel* newStepLabel(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("±0"), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-10")) + 12);
    return label;
}

QLineEdit* newTimeBox(QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setMinimumWidth(
        box->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + 16);
    return box;
}

void setRange(QScrollBar* bar, const Mod_EVI::CamRange& range)
{
    bar->setRange(range.minimum, range.maximum);
}

} // namespace

Form4::Form4(RemoteService& service, QWidget* parent) : QDialog(parent), m_service(service)
{
    setWindowTitle(kCaption);
    auto* page = new QGridLayout(this);
    page->addWidget(buildCameraBox(), 0, 0);
    page->addWidget(buildExposureBox(), 0, 1);
    page->addWidget(buildPanTiltBox(), 1, 0);
    page->addWidget(buildZoomBox(), 1, 1);
    page->addWidget(buildTimesBox(), 2, 0, 1, 2);
    linkView = new CamLinkView(m_service.link(), this);
    linkView->TxtSendDat->setReadOnly(true);
    for (QLineEdit* box : {linkView->TxtSendDat, linkView->TxtRcvDat, linkView->TxtByte})
        box->setFocusPolicy(Qt::NoFocus);
    // The service's status below carries the link's texts and its own.
    linkView->LblStatus->hide();
    page->addWidget(linkView, 3, 0, 1, 2);
    LblStatus = new QLabel(this);
    LblStatus->setFrameShape(QFrame::Panel);
    LblStatus->setFrameShadow(QFrame::Sunken);
    page->addWidget(LblStatus, 4, 0, 1, 2);

    connect(&m_service, &RemoteService::displayChanged, this, &Form4::showDisplay);
    showDisplay();
}

QWidget* Form4::buildCameraBox()
{
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    Label1 = new QLabel(QStringLiteral("カメラ機種"), box);
    Combo1 = displayOnly(new QComboBox(box));
    Combo1->addItems(Mod_EVI::modelNames());
    Label11 = new QLabel(QStringLiteral("カメラアドレス"), box);
    Combo4 = displayOnly(new QComboBox(box));
    for (int address = 1; address <= 7; ++address)
        Combo4->addItem(QString::number(address));
    Label6 = new QLabel(QStringLiteral("パン/チルト移動速度"), box);
    Combo3 = displayOnly(new QComboBox(box));
    for (int speed = 1; speed <= 14; ++speed)
        Combo3->addItem(QString::number(speed));
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(Label11, 1, 0);
    grid->addWidget(Combo4, 1, 1);
    grid->addWidget(Label6, 2, 0);
    grid->addWidget(Combo3, 2, 1);
    return box;
}

QWidget* Form4::buildPanTiltBox()
{
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    Label2 = new QLabel(QStringLiteral("パン/チルト"), box);
    HScroll2 = newStepBar(Qt::Horizontal, box);
    HScroll2->setMinimumWidth(180);
    Label9 = newStepLabel(box);
    // The tilt bar's top is up: it holds the negated step.
    VScroll1 = newStepBar(Qt::Vertical, box);
    VScroll1->setMinimumHeight(100);
    Label10 = newStepLabel(box);
    grid->addWidget(Label2, 0, 0, 1, 2);
    grid->addWidget(VScroll1, 0, 2, 3, 1, Qt::AlignHCenter);
    grid->addWidget(Label10, 0, 3, 3, 1);
    grid->addWidget(HScroll2, 2, 0);
    grid->addWidget(Label9, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);
    return box;
}

QWidget* Form4::buildZoomBox()
{
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    Label3 = new QLabel(QStringLiteral("ZOOM"), box);
    HScroll1 = newStepBar(Qt::Horizontal, box);
    HScroll1->setMinimumWidth(120);
    Label16 = newStepLabel(box);
    grid->addWidget(Label3, 0, 0, 1, 2);
    grid->addWidget(HScroll1, 2, 0);
    grid->addWidget(Label16, 2, 1);
    grid->setRowStretch(1, 1);
    return box;
}

QWidget* Form4::buildExposureBox()
{
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    Label22 = new QLabel(QStringLiteral("AE"), box);
    Check1 = displayOnly(new QCheckBox(box));
    Label18 = new QLabel(QStringLiteral("明るさ"), box);
    BrightBar = displayOnly(new RangeBar(box));
    Label12 = new QLabel(QStringLiteral("電源"), box);
    OnOffSw = displayOnly(new OnOffSwitch(box));
    OnOffSw->setMinimumWidth(OnOffSw->fontMetrics().horizontalAdvance(QStringLiteral("OFF")) + 40);
    grid->addWidget(Label22, 0, 0);
    grid->addWidget(Check1, 0, 1);
    grid->addWidget(Label18, 1, 0);
    grid->addWidget(BrightBar, 1, 1);
    grid->addWidget(Label12, 2, 0);
    grid->addWidget(OnOffSw, 2, 1, Qt::AlignLeft);
    return box;
}

QWidget* Form4::buildTimesBox()
{
    auto* box = new QGroupBox(this);
    auto* form = new QFormLayout(box);
    TxtCmdTime = newTimeBox(box);
    TxtOldTime = newTimeBox(box);
    TxtDiffTime = newTimeBox(box);
    form->addRow(QStringLiteral("指令時間"), TxtCmdTime);
    form->addRow(QStringLiteral("前回指令時間"), TxtOldTime);
    form->addRow(QStringLiteral("差分（秒）"), TxtDiffTime);
    return box;
}

void Form4::showDisplay()
{
    const RemoteDisplay& shown = m_service.display();
    Combo1->setCurrentIndex(shown.modelEntry);
    Combo3->setCurrentIndex(shown.speedEntry);
    Combo4->setCurrentIndex(shown.addressEntry);
    setRange(HScroll2, shown.panRange);
    setRange(VScroll1, shown.tiltRange);
    setRange(HScroll1, shown.zoomRange);
    HScroll2->setValue(shown.panBar);
    VScroll1->setValue(-shown.tiltBar);
    HScroll1->setValue(shown.zoomBar);
    Label9->setText(shown.panLabel);
    Label10->setText(shown.tiltLabel);
    Label16->setText(shown.zoomLabel);
    BrightBar->setRange(shown.brightRange.minimum, shown.brightRange.maximum);
    BrightBar->setValue(shown.brightBar);
    Check1->setChecked(shown.aeChecked);
    OnOffSw->showOnOff(shown.powerOn);
    LblStatus->setText(shown.status);
    TxtCmdTime->setText(shown.commandTime);
    TxtOldTime->setText(shown.oldTime);
    TxtDiffTime->setText(shown.difference);
}

void Form4::showEvent(QShowEvent* event)
{
    if (!m_loaded) {
        m_loaded = true;
        m_service.Form_Load();
    }
    QDialog::showEvent(event);
}

void Form4::Init_Form()
{
    m_service.Init_Form();
}

void Form4::Close_Form()
{
    m_service.Close_Form();
}

void Form4::reject()
{
    emit closeRequested();
}

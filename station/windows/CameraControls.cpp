/*
 * Builds the camera controls that the operated panel and the shown window share, and draws a
 * CameraDisplay into them. buildCameraControls must run first, because buildCameraBox and
 * showCamera work through the pointers it fills. showCamera then writes every value with the
 * controls' signals blocked, so drawing is never taken for a user's change.
 */
#include "station/windows/CameraControls.h"

#include "camera/Mod_EVI.h"

#include <QGridLayout>
#include <QGroupBox>

namespace {

QLabel* newStepLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    // Wide enough for "-10", the widest step text, with 12 pixels to spare, so the label keeps its
    // width as the step changes.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-10")) + 12);
    return label;
}

// Bars report a release (and the program's own settings) as a change; the
// thumb's moves in between only refresh the step labels.
QScrollBar* newStepBar(Qt::Orientation orientation, int minimum, int maximum, QWidget* parent)
{
    auto* bar = new QScrollBar(orientation, parent);
    bar->setRange(minimum, maximum);
    // A page step of 1 makes a click in the trough move the bar by one step.
    bar->setPageStep(1);
    bar->setTracking(false);
    return bar;
}

// A control of the display-only window looks as usual but takes no input.
void displayOnly(QWidget* widget)
{
    // Mouse events pass through to whatever lies beneath, and with no focus the keyboard cannot
    // reach the control either.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
}

} // namespace

void CameraControls::buildCameraControls(QWidget* window, CamLink& link, Use use)
{
    Label1 = new QLabel(use == Use::Operated ? QStringLiteral("カメラ機種選択")
                                             : QStringLiteral("カメラ機種"),
                        window);
    Combo1 = new QComboBox(window);
    Combo1->addItems(Mod_EVI::modelNames());
    Label11 = new QLabel(QStringLiteral("カメラアドレス"), window);
    Combo4 = new QComboBox(window);
    // An entry's index is the address minus 1: entry 0 is address 1, entry 6 is address 7.
    for (int address = 1; address <= 7; ++address)
        Combo4->addItem(QString::number(address));
    Label6 = new QLabel(QStringLiteral("パン/チルト移動速度"), window);
    Combo3 = new QComboBox(window);
    // Likewise entry 0 is speed 1 and entry 13 is speed 14.
    for (int speed = 1; speed <= 14; ++speed)
        Combo3->addItem(QString::number(speed));

    Label2 = new QLabel(QStringLiteral("パン/チルト"), window);
    HScroll2 = newStepBar(Qt::Horizontal, -10, 10, window);
    Label9 = newStepLabel(QStringLiteral("±0"), window);
    // The tilt bar's top is up, so its value is the negated step.
    VScroll1 = newStepBar(Qt::Vertical, -10, 10, window);
    Label10 = newStepLabel(QStringLiteral("±0"), window);

    Label3 = new QLabel(QStringLiteral("ZOOM"), window);
    HScroll1 = newStepBar(Qt::Horizontal, 0, 10, window);
    Label16 = newStepLabel(QStringLiteral("0"), window);

    Label22 = new QLabel(QStringLiteral("AE"), window);
    Check1 = new QCheckBox(window);
    Label18 = new QLabel(QStringLiteral("明るさ"), window);
    BrightBar = new RangeBar(window);
    BrightBar->setRange(0, 14);
    Label12 = new QLabel(QStringLiteral("電源"), window);
    OnOffSw = new OnOffSwitch(window);
    // The switch is drawn as off until the first showCamera.
    OnOffSw->showOnOff(false);
    OnOffSw->setMinimumWidth(OnOffSw->fontMetrics().horizontalAdvance(QStringLiteral("OFF")) + 40);

    linkView = new CamLinkView(link, window);

    // Only the remote service's window has its input switched off; the link view is not in this
    // list and stays as CamLinkView built it.
    if (use == Use::Shown) {
        for (QWidget* control : std::initializer_list<QWidget*>{
                 Combo1, Combo4, Combo3, HScroll2, VScroll1, HScroll1, Check1, BrightBar, OnOffSw})
            displayOnly(control);
    }
}

QGroupBox* CameraControls::buildCameraBox(QWidget* window)
{
    auto* box = new QGroupBox(window);
    auto* grid = new QGridLayout(box);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(Label11, 1, 0);
    grid->addWidget(Combo4, 1, 1);
    grid->addWidget(Label6, 2, 0);
    grid->addWidget(Combo3, 2, 1);
    return box;
}

void CameraControls::showEntry(QComboBox* list, int entry)
{
    if (list->currentIndex() == entry)
        return;
    // Blocking stops currentIndexChanged, so drawing the display is not taken as a user's choice.
    const QSignalBlocker blocker(list);
    list->setCurrentIndex(entry);
}

void CameraControls::showBar(QScrollBar* bar, const Mod_EVI::CamRange& range, int value)
{
    // The blocker comes before setRange as well: narrowing the range can clamp the value, which
    // would otherwise emit valueChanged.
    const QSignalBlocker blocker(bar);
    if (bar->minimum() != range.minimum || bar->maximum() != range.maximum)
        bar->setRange(range.minimum, range.maximum);
    if (bar->value() != value)
        bar->setValue(value);
}

void CameraControls::showCamera(const CameraDisplay& shown)
{
    showEntry(Combo1, shown.modelEntry);
    showEntry(Combo3, shown.speedEntry);
    showEntry(Combo4, shown.addressEntry);
    // Pan and zoom bars hold their steps as they are; for tilt, a range of -5..10 becomes a bar of
    // -10..5, step 3 sits at -3, and step 10 at -10, the top.
    showBar(HScroll2, shown.panRange, shown.panBar);
    // The tilt bar's top is up: it holds the negated step.
    showBar(VScroll1, {-shown.tiltRange.maximum, -shown.tiltRange.minimum}, -shown.tiltBar);
    showBar(HScroll1, shown.zoomRange, shown.zoomBar);
    // The step labels take the display's ready texts, such as "±0", rather than numbers read from
    // the bars.
    Label9->setText(shown.panLabel);
    Label10->setText(shown.tiltLabel);
    Label16->setText(shown.zoomLabel);
    BrightBar->setRange(shown.brightRange.minimum, shown.brightRange.maximum);
    BrightBar->setValue(shown.brightBar);
    // The check box and the switch are blocked only from here on; each blocker lasts to the end of
    // the function.
    const QSignalBlocker checkBlocker(Check1);
    Check1->setChecked(shown.aeChecked);
    const QSignalBlocker switchBlocker(OnOffSw);
    OnOffSw->showOnOff(shown.powerOn);
}

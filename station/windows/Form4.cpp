/*
 * Builds the read-only window of the remote service. The shared camera controls are made for
 * showing, not operating, and laid out with a box of command times and a status line of the
 * service's own. Every displayChanged from the service redraws all of it from RemoteDisplay. The
 * service's Form_Load runs on the first show only, and the close box only asks the main window to
 * end external control.
 */
#include "station/windows/Form4.h"

#include "station/remote/RemoteService.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

const QString kCaption = QStringLiteral("Halvex　ver3.12　カメラ外部コントロ－ル表示");

QLineEdit* newTimeBox(QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    // The box is as wide as a full date and time in that pattern plus 16 pixels. NoFocus keeps it
    // out of the tab chain.
    box->setMinimumWidth(
        box->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + 16);
    return box;
}

} // namespace

Form4::Form4(RemoteService& service, QWidget* parent) : QDialog(parent), m_service(service)
{
    setWindowTitle(kCaption);
    buildCameraControls(this, m_service.link(), Use::Shown);
    auto* page = new QGridLayout(this);
    page->addWidget(buildCameraBox(this), 0, 0);
    page->addWidget(buildExposureBox(), 0, 1);
    page->addWidget(buildPanTiltBox(), 1, 0);
    page->addWidget(buildZoomBox(), 1, 1);
    page->addWidget(buildTimesBox(), 2, 0, 1, 2);
    // The link's texts are only shown here: no box takes focus, and nothing can be typed into the
    // send box.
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

QWidget* Form4::buildPanTiltBox()
{
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    HScroll2->setMinimumWidth(180);
    VScroll1->setMinimumHeight(100);
    grid->addWidget(Label2, 0, 0, 1, 2);
    grid->addWidget(VScroll1, 0, 2, 3, 1, Qt::AlignHCenter);
    grid->addWidget(Label10, 0, 3, 3, 1);
    grid->addWidget(HScroll2, 2, 0);
    grid->addWidget(Label9, 2, 1);
    // Spare width goes to the pan bar's column and spare height to the empty row 1. This keeps the
    // pan bar and Label9 at the bottom of the tilt bar's span.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);
    return box;
}

QWidget* Form4::buildZoomBox()
{
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    HScroll1->setMinimumWidth(120);
    grid->addWidget(Label3, 0, 0, 1, 2);
    grid->addWidget(HScroll1, 2, 0);
    grid->addWidget(Label16, 2, 1);
    // The empty row 1 takes the spare height, so the zoom bar sits at the bottom of its box.
    grid->setRowStretch(1, 1);
    return box;
}

QWidget* Form4::buildExposureBox()
{
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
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
    showCamera(shown);
    LblStatus->setText(shown.status);
    TxtCmdTime->setText(shown.commandTime);
    TxtOldTime->setText(shown.oldTime);
    TxtDiffTime->setText(shown.difference);
}

void Form4::showEvent(QShowEvent* event)
{
    // The window is hidden between uses. Without the flag the service's Form_Load would run again
    // at each show.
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
    // The window does not hide itself. The main window clears its external control box, and
    // stopping the service there hides this window. If the program is ending, or the box is
    // already off or disabled, nothing happens and the window stays.
    emit closeRequested();
}

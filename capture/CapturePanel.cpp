/*
 * Lays out the capture station's driver list, dialog buttons, option check boxes, capture and save
 * buttons, size fields and status area, and wires each one to a Capturo. A user action calls the
 * matching Capturo method. Capturo's status, error, yield and pre-roll signals come back as status
 * text, event processing or a message box. FillDriverList, InitStatusPanel and EnableDeviceButtons
 * copy Capturo's current state into the controls. Save paths are requested through one replaceable
 * function shared by every panel. The status text is stored whole and fitted again to its label
 * each time the label is resized or shown.
 */
#include "capture/CapturePanel.h"

#include "base/StationMessageBox.h"
#include "capture/Capturo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

namespace {

// Runs a modal save dialog. On cancel, or when no file is selected, the result is empty, and every
// caller takes that to mean doing nothing.
QString defaultSaveDialog(QWidget* owner, const QString& title, const QString& filter,
                          const QString& defaultSuffix, const QString& directory)
{
    QFileDialog dialog(owner, title, directory, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

// One function for the whole program, not one per panel; setSaveDialog replaces it.
CapturePanel::SaveDialog& saveDialog()
{
    static CapturePanel::SaveDialog dialog = defaultSaveDialog;
    return dialog;
}

const QString NoDriver = QStringLiteral("<none>");
const QString CannotConnect = QStringLiteral("カメラに接続できません。");

} // namespace

// An empty function restores the default. The previous function is returned so that a caller can
// put it back.
CapturePanel::SaveDialog CapturePanel::setSaveDialog(SaveDialog dialog)
{
    SaveDialog previous = saveDialog();
    saveDialog() = dialog ? std::move(dialog) : SaveDialog(defaultSaveDialog);
    return previous;
}

// Turns "description|patterns|description|patterns" into Qt's form, with entries separated by
// ";;". "Images|*.bmp;*.jpg" becomes "Images (*.bmp *.jpg)". "AVI files (*.avi)|*.avi" keeps its
// description as it is, because the description already has a bracket. A last description with no
// patterns after it is dropped.
QString CapturePanel::nameFilter(const QString& classicFilter)
{
    const QStringList parts = classicFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << (description.contains(QLatin1Char('(')) ? description
                                                           : description + " (" + patterns + ")");
    }
    return filters.join(QStringLiteral(";;"));
}

CapturePanel::CapturePanel(Capturo* capture, QWidget* parent)
    : QWidget(parent), cbDriver(new QComboBox(this)),
      chkAudio(new QCheckBox(QStringLiteral("音声録音"), this)),
      chkAutoSize(new QCheckBox(QStringLiteral("AutoSize"), this)),
      chkCenter(new QCheckBox(QStringLiteral("AutoCenter"), this)),
      chkStretch(new QCheckBox(QStringLiteral("StretchPreview"), this)),
      chkPreview(new QCheckBox(QStringLiteral("Preview video"), this)),
      chkPreRoll(new QCheckBox(QStringLiteral("Use Precise Capture Controls (Preroll)"), this)),
      chkUserConfirm(
          new QCheckBox(QStringLiteral("Show VFW defined user dialog to confirm capture"), this)),
      chkFrameCallback(new QCheckBox(QStringLiteral("Enable FrameCallback Event"), this)),
      cmdSourceDlg(new QPushButton(QStringLiteral("ビデオソ－ス"), this)),
      cmdFormatDlg(new QPushButton(QStringLiteral("ビデオフォ－マット"), this)),
      cmdDisplayDlg(new QPushButton(QStringLiteral("モニタ表示"), this)),
      cmdCompDlg(new QPushButton(QStringLiteral("圧縮モ－ド"), this)),
      cmdAudioDlg(new QPushButton(QStringLiteral("音声フォ－マット"), this)),
      cmdCapture(new QPushButton(QStringLiteral("AVIキャプチャ"), this)),
      cmdSaveAs(new QPushButton(QStringLiteral("Save AVI..."), this)),
      cmdSaveDIB(new QPushButton(QStringLiteral("Save DIB..."), this)),
      txtWidth(new QLineEdit(this)), cmdWidth(new QPushButton(QStringLiteral("Set Width"), this)),
      txtHeight(new QLineEdit(this)),
      cmdHeight(new QPushButton(QStringLiteral("Set Height"), this)), picStatus(new QFrame(this)),
      lblStatusCode(new QLabel(picStatus)), lblStatusString(new QLabel(picStatus)),
      m_capture(capture)
{
    cbDriver->setObjectName(QStringLiteral("cbDriver"));
    buildLayout();
    connectControls();
}

void CapturePanel::buildLayout()
{
    picStatus->setFrameShape(QFrame::Panel);
    picStatus->setFrameShadow(QFrame::Sunken);
    auto* status = new QVBoxLayout(picStatus);
    status->addWidget(lblStatusCode);
    status->addWidget(lblStatusString);
    // One line of room: the text is fitted to the label's width, never the
    // label to the text.
    lblStatusString->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Lets eventFilter fit the text again when the label is resized or shown.
    lblStatusString->installEventFilter(this);

    // Row 0 holds the driver list. The dialog buttons fill rows 1 to 5 of column 0, beside the
    // check boxes in rows 1 to 8. The capture and save buttons, width and height follow on rows 9
    // to 11, and the status frame spans row 12.
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("ドライバ選択 ="), this), 0, 0);
    grid->addWidget(cbDriver, 0, 1, 1, 3);
    int row = 1;
    for (QPushButton* button : {cmdSourceDlg, cmdFormatDlg, cmdDisplayDlg, cmdCompDlg, cmdAudioDlg})
        grid->addWidget(button, row++, 0);
    row = 1;
    for (QCheckBox* box : {chkAudio, chkAutoSize, chkCenter, chkStretch, chkPreview, chkPreRoll,
                           chkUserConfirm, chkFrameCallback})
        grid->addWidget(box, row++, 1, 1, 3);
    grid->addWidget(cmdCapture, row, 0);
    grid->addWidget(cmdSaveAs, row, 1);
    grid->addWidget(cmdSaveDIB, row++, 2);
    grid->addWidget(txtWidth, row, 0);
    grid->addWidget(cmdWidth, row++, 1);
    grid->addWidget(txtHeight, row, 0);
    grid->addWidget(cmdHeight, row++, 1);
    grid->addWidget(picStatus, row, 0, 1, 4);
}

void CapturePanel::connectControls()
{
    // activated is emitted only for a choice the user makes, not by setCurrentIndex, so filling
    // the list changes nothing in Capturo; selectDriver therefore calls the handler itself.
    connect(cbDriver, &QComboBox::activated, this, &CapturePanel::cbDriver_Click);
    const std::pair<QCheckBox*, void (CapturePanel::*)()> boxes[] = {
        {chkAudio, &CapturePanel::chkAudio_Click},
        {chkAutoSize, &CapturePanel::chkAutoSize_Click},
        {chkCenter, &CapturePanel::chkCenter_Click},
        {chkStretch, &CapturePanel::chkStretch_Click},
        {chkPreview, &CapturePanel::chkPreview_Click},
        {chkPreRoll, &CapturePanel::chkPreRoll_Click},
        {chkUserConfirm, &CapturePanel::chkUserConfirm_Click},
        {chkFrameCallback, &CapturePanel::chkFrameCallback_Click},
    };
    // clicked also comes only from the user, so the setChecked calls in InitStatusPanel do not
    // call the setters back.
    for (const auto& [box, handler] : boxes)
        connect(box, &QCheckBox::clicked, this, handler);
    const std::pair<QPushButton*, void (CapturePanel::*)()> buttons[] = {
        {cmdSourceDlg, &CapturePanel::cmdSourceDlg_Click},
        {cmdFormatDlg, &CapturePanel::cmdFormatDlg_Click},
        {cmdDisplayDlg, &CapturePanel::cmdDisplayDlg_Click},
        {cmdCompDlg, &CapturePanel::cmdCompDlg_Click},
        {cmdAudioDlg, &CapturePanel::cmdAudioDlg_Click},
        {cmdCapture, &CapturePanel::cmdCapture_Click},
        {cmdSaveAs, &CapturePanel::cmdSaveAs_Click},
        {cmdSaveDIB, &CapturePanel::cmdSaveDIB_Click},
        {cmdWidth, &CapturePanel::cmdWidth_Click},
        {cmdHeight, &CapturePanel::cmdHeight_Click},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, handler);

    connect(m_capture, &Capturo::StatusEvent, this, &CapturePanel::Capturo1_StatusEvent);
    connect(m_capture, &Capturo::ErrorEvent, this, &CapturePanel::Capturo1_ErrorEvent);
    connect(m_capture, &Capturo::YieldEvent, this, &CapturePanel::Capturo1_YieldEvent);
    connect(m_capture, &Capturo::PreRollEvent, this, &CapturePanel::Capturo1_PreRollEvent);
}

// All six buttons start disabled. Capture and compression are enabled again only when there is a
// device, and each driver dialog button only when Capturo reports that dialog.
void CapturePanel::EnableDeviceButtons()
{
    for (QPushButton* button :
         {cmdAudioDlg, cmdFormatDlg, cmdDisplayDlg, cmdSourceDlg, cmdCapture, cmdCompDlg})
        button->setEnabled(false);
    if (m_capture->DeviceCount() >= 1) {
        cmdCapture->setEnabled(true);
        cmdCompDlg->setEnabled(true);
    }
    cmdAudioDlg->setEnabled(m_capture->HasAudioFormatDialog());
    cmdFormatDlg->setEnabled(m_capture->HasFormatDialog());
    cmdDisplayDlg->setEnabled(m_capture->HasDisplayDialog());
    cmdSourceDlg->setEnabled(m_capture->HasSourceDialog());
}

void CapturePanel::FillDriverList()
{
    cbDriver->clear();
    const int count = m_capture->DeviceCount();
    if (count < 1) {
        cbDriver->addItem(NoDriver);
        cbDriver->setCurrentIndex(0);
        StationMessageBox::hook().show(MessageBoxHook::Icon::Information,
                                       StationMessageBox::applicationTitle(),
                                       QStringLiteral("No Video Capture Device!"));
        return;
    }
    for (int i = 0; i < count; ++i)
        cbDriver->addItem(m_capture->DeviceName(i));
    cbDriver->setCurrentIndex(m_capture->DeviceIndex());
}

void CapturePanel::InitStatusPanel()
{
    lblStatusCode->setText(QStringLiteral("Status Panel"));
    showStatusText(m_capture->DeviceStatus());
    txtWidth->setText(QString::number(m_capture->Width()));
    txtHeight->setText(QString::number(m_capture->Height()));
    chkAutoSize->setChecked(false);
    m_capture->setAutoSize(false);
    m_capture->setHeight(240);
    m_capture->setWidth(320);
    chkCenter->setChecked(m_capture->AutoCenter());
    chkStretch->setChecked(m_capture->StretchPreview());
    chkAudio->setChecked(m_capture->CaptureAudio());
    chkPreRoll->setChecked(m_capture->PreRoll());
    chkUserConfirm->setChecked(m_capture->UserConfirm());
    chkPreview->setChecked(m_capture->Preview());
    chkFrameCallback->setChecked(m_capture->FrameCallback());
}

void CapturePanel::setCaptureButtonEnabled(bool enabled)
{
    cmdCapture->setEnabled(enabled);
}

// Covers only the source, format and compression buttons; the display and audio buttons are left
// as they are.
void CapturePanel::setDialogButtonsEnabled(bool enabled)
{
    cmdSourceDlg->setEnabled(enabled);
    cmdFormatDlg->setEnabled(enabled);
    cmdCompDlg->setEnabled(enabled);
}

void CapturePanel::clearStatusCode()
{
    lblStatusCode->clear();
}

// An index out of range changes nothing. A valid index is selected and then handled exactly as a
// user's choice, because setCurrentIndex does not emit activated.
bool CapturePanel::selectDriver(int index)
{
    if (index < 0 || index >= cbDriver->count())
        return false;
    cbDriver->setCurrentIndex(index);
    cbDriver_Click();
    return true;
}

int CapturePanel::selectedDriver() const
{
    return cbDriver->currentIndex();
}

void CapturePanel::cbDriver_Click()
{
    const int chosen = cbDriver->currentIndex();
    // The else branch runs when there is no device or when Capturo refuses the driver.
    if (m_capture->DeviceCount() >= 1 && m_capture->setDeviceIndex(chosen)) {
        // The new driver may offer other dialogs than the previous one.
        EnableDeviceButtons();
    } else {
        // The list goes back to the driver Capturo still reports, instead of showing the refused
        // one; with no current driver the refused choice stays shown.
        if (m_capture->DeviceIndex() >= 0)
            cbDriver->setCurrentIndex(m_capture->DeviceIndex());
        showStatusText(CannotConnect);
    }
    // Emitted on success and on failure alike, with the index the list now shows.
    emit driverSelected(cbDriver->currentIndex());
}

void CapturePanel::chkAudio_Click()
{
    m_capture->setCaptureAudio(chkAudio->isChecked());
}

void CapturePanel::chkAutoSize_Click()
{
    m_capture->setAutoSize(chkAutoSize->isChecked());
}

void CapturePanel::chkCenter_Click()
{
    m_capture->setAutoCenter(chkCenter->isChecked());
}

void CapturePanel::chkStretch_Click()
{
    m_capture->setStretchPreview(chkStretch->isChecked());
}

void CapturePanel::chkPreview_Click()
{
    m_capture->setPreview(chkPreview->isChecked());
}

void CapturePanel::chkPreRoll_Click()
{
    m_capture->setPreRoll(chkPreRoll->isChecked());
}

void CapturePanel::chkUserConfirm_Click()
{
    m_capture->setUserConfirm(chkUserConfirm->isChecked());
}

void CapturePanel::chkFrameCallback_Click()
{
    m_capture->setFrameCallback(chkFrameCallback->isChecked());
}

void CapturePanel::cmdSourceDlg_Click()
{
    m_capture->ShowSourceDialog();
}

void CapturePanel::cmdFormatDlg_Click()
{
    m_capture->ShowFormatDialog();
}

void CapturePanel::cmdDisplayDlg_Click()
{
    m_capture->ShowDisplayDialog();
}

void CapturePanel::cmdCompDlg_Click()
{
    m_capture->ShowCompressionDialog();
}

void CapturePanel::cmdAudioDlg_Click()
{
    m_capture->ShowAudioFormatDialog();
}

void CapturePanel::cmdCapture_Click()
{
    // A second click while a capture runs is its stop button.
    if (m_capture->CaptureRunning()) {
        m_capture->StopCapture();
        return;
    }
    QString error;
    // A failure that gives no error text shows nothing.
    if (!m_capture->StartCapture(&error) && !error.isEmpty())
        showStatusText(QStringLiteral("Error ") + error);
}

QString CapturePanel::askSavePath(QWidget* owner, const QString& title,
                                  const QString& classicFilter, const QString& defaultSuffix)
{
    // The dialog opens in the application's directory, with the classic filter converted to Qt's
    // form.
    return saveDialog()(owner, title, nameFilter(classicFilter), defaultSuffix,
                        QCoreApplication::applicationDirPath());
}

void CapturePanel::cmdSaveAs_Click()
{
    const QString path =
        askSavePath(window(), QStringLiteral("Save AVI File"),
                    QStringLiteral("AVI files (*.avi)|*.avi"), QStringLiteral("avi"));
    // An empty path means the user cancelled, so nothing is saved and no message is shown.
    if (path.isEmpty())
        return;
    QString error;
    if (!m_capture->SaveCaptureAs(path, &error))
        StationMessageBox::hook().show(MessageBoxHook::Icon::Information,
                                       StationMessageBox::applicationTitle(), error);
}

void CapturePanel::cmdSaveDIB_Click()
{
    const QString path =
        askSavePath(window(), QStringLiteral("Save Frame As Bitmap File"),
                    QStringLiteral("Bitmap files (*.bmp)|*.bmp"), QStringLiteral("bmp"));
    if (path.isEmpty())
        return;
    QString error;
    if (!m_capture->SaveFrameAsBitmap(path, &error))
        StationMessageBox::hook().show(MessageBoxHook::Icon::Information,
                                       StationMessageBox::applicationTitle(), error);
}

namespace {

// The text as a single-precision number of pixels; nothing for text that is
// no number or lies beyond any window size.
std::optional<int> extentFrom(const QString& text)
{
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    // Rejects text that is not a number, infinities, NaN and magnitudes beyond 1e6; negative
    // values inside that bound pass through.
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1.0e6f)
        return std::nullopt;
    // Rounds to the nearest whole number, with halves away from zero: "320.6" gives 321 and "2.5"
    // gives 3.
    return int(std::lround(value));
}

} // namespace

void CapturePanel::cmdWidth_Click()
{
    if (const auto width = extentFrom(txtWidth->text()))
        m_capture->setWidth(*width);
    // The field is always rewritten with the width Capturo holds afterwards, so rejected or
    // adjusted input is replaced by the value actually in effect.
    txtWidth->setText(QString::number(m_capture->Width()));
}

void CapturePanel::cmdHeight_Click()
{
    if (const auto height = extentFrom(txtHeight->text()))
        m_capture->setHeight(*height);
    txtHeight->setText(QString::number(m_capture->Height()));
}

void CapturePanel::showStatusText(const QString& text)
{
    // The full text is kept so that each fit starts from it and not from a text already shortened.
    m_statusText = text;
    fitStatusText();
    // repaint() draws at once instead of waiting for the event loop.
    lblStatusString->repaint();
}

// A text longer than the line (a GStreamer error, a camera's by-id name) is
// shortened in the middle, so that both its start and its end show, and
// shown whole in the tooltip.
void CapturePanel::fitStatusText()
{
    const int room = lblStatusString->contentsRect().width();
    // While the label is hidden or has no width yet there is nothing to measure against, so the
    // whole text is set and the next Show or Resize event fits it.
    const QString shown =
        lblStatusString->isVisible() && room > 0
            ? lblStatusString->fontMetrics().elidedText(m_statusText, Qt::ElideMiddle, room)
            : m_statusText;
    lblStatusString->setText(shown);
    // The tooltip appears only when part of the text was cut.
    lblStatusString->setToolTip(shown == m_statusText ? QString() : m_statusText);
}

bool CapturePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblStatusString &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitStatusText();
    // Events pass on unchanged; the filter only watches them.
    return QWidget::eventFilter(watched, event);
}

void CapturePanel::Capturo1_StatusEvent(int code, const QString& text)
{
    lblStatusCode->setText(QStringLiteral("StatusCode: ") + QString::number(code));
    lblStatusCode->repaint();
    // Code 0 updates the code line but leaves the last message in place.
    if (code != 0)
        showStatusText(text);
}

void CapturePanel::Capturo1_ErrorEvent(int code, const QString& text)
{
    // Code 0 is ignored.
    if (code != 0)
        showStatusText(QStringLiteral("Error ") + text);
}

void CapturePanel::Capturo1_YieldEvent()
{
    // Frames keep coming while events are processed; one level is enough.
    if (m_yielding)
        return;
    m_yielding = true;
    QCoreApplication::processEvents();
    m_yielding = false;
}

void CapturePanel::Capturo1_PreRollEvent()
{
    const auto answer = StationMessageBox::hook().show(
        MessageBoxHook::Icon::None, StationMessageBox::applicationTitle(),
        QStringLiteral("Using precise capture controls.\nPreRoll complete - Click OK to start "
                       "capture immediately."),
        MessageBoxHook::Buttons::OkCancel);
    // Any answer other than OK, including closing the box, cancels the prepared capture.
    if (answer == MessageBoxHook::Answer::Ok)
        m_capture->StartPreRolledCapture();
    else
        m_capture->CancelPreRolledCapture();
}

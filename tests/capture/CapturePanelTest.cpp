/*
 * Tests CapturePanel over a Capturo built on a FakeCaptureBackend, so no camera is needed.
 * PanelFixture builds the fake, the control and the panel in that order. SetUp replaces the
 * panel's save dialog with a lambda that records each request and returns savePath. TearDown
 * destroys the panel before the control and only then restores the previous save dialog. Message
 * boxes go to a MessageBoxRecorder, whose answer a test sets before it clicks. Each test drives
 * the panel through its slots and widgets, then checks both the widgets and the control's
 * properties.
 */
#include "capture/CapturePanel.h"

#include "base/StationMessageBox.h"
#include "capture/Capturo.h"
#include "tests/support/FakeCaptureBackend.h"
#include "tests/support/LayoutAudit.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The arguments of one call to the replaced save dialog, appended to saves in call order.
struct SaveRequest
{
    QString title;
    QString filter;
    QString suffix;
    QString directory;
};

// A panel on a fake capture control, with message boxes and save dialogs recorded.
class PanelFixture : public ::testing::Test
{
protected:
    // The control takes ownership of the fake, so the raw fake pointer is valid only while capture
    // lives. Device 0 is selected only when a driver exists, so build({}) gives the panel a
    // control with no device selected.
    void build(QStringList drivers, QSet<int> failing = {}, DriverDialogs dialogs = {})
    {
        fake = new FakeCaptureBackend(std::move(drivers), std::move(failing));
        fake->dialogs = dialogs;
        capture = std::make_unique<Capturo>(std::unique_ptr<CaptureBackend>(fake));
        if (capture->DeviceCount() > 0)
            capture->setDeviceIndex(0);
        panel = std::make_unique<CapturePanel>(capture.get());
    }

    void SetUp() override
    {
        // Ok is the default answer; tests that need a refusal set Cancel before the click that
        // raises the box.
        recorder.answer = MessageBoxHook::Answer::Ok;
        // The previous hook is kept for TearDown. The lambda reads savePath when it is called, so
        // a test can change the answer between clicks, and an empty savePath acts as a cancelled
        // dialog.
        previousSave = CapturePanel::setSaveDialog(
            [this](QWidget*, const QString& title, const QString& filter, const QString& suffix,
                   const QString& directory) {
                saves.push_back({title, filter, suffix, directory});
                return savePath;
            });
    }

    void TearDown() override
    {
        // The panel is built on capture.get(), so it must go first; the reverse order would leave
        // it pointing at a freed control.
        panel.reset();
        capture.reset();
        // Restored last so that later tests see the hook that was there before this fixture.
        CapturePanel::setSaveDialog(previousSave);
    }

    FakeCaptureBackend* fake = nullptr;
    std::unique_ptr<Capturo> capture;
    std::unique_ptr<CapturePanel> panel;
    MessageBoxRecorder recorder;
    std::vector<SaveRequest> saves;
    // What the recorded save dialog returns; empty means the user cancelled.
    QString savePath;
    CapturePanel::SaveDialog previousSave;
};

} // namespace

TEST_F(PanelFixture, NoDriverGivesNoneEntryMessageAndDisabledButtons)
{
    build({});
    // Buttons are enabled before the list is filled, which is the order the panel uses at
    // start-up.
    panel->EnableDeviceButtons();
    panel->FillDriverList();
    ASSERT_EQ(panel->cbDriver->count(), 1);
    EXPECT_EQ(panel->cbDriver->currentText(), "<none>");
    ASSERT_EQ(recorder.boxes.size(), 1);
    EXPECT_EQ(recorder.boxes[0].icon, MessageBoxHook::Icon::Information);
    EXPECT_EQ(recorder.boxes[0].caption, StationMessageBox::applicationTitle());
    EXPECT_EQ(recorder.boxes[0].text, "No Video Capture Device!");
    // With no driver, every dialog button and the capture button stay disabled; the stream message
    // names the button that failed.
    for (QPushButton* button : {panel->cmdAudioDlg, panel->cmdFormatDlg, panel->cmdDisplayDlg,
                                panel->cmdSourceDlg, panel->cmdCapture, panel->cmdCompDlg})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();

    // Choosing "<none>" connects nothing and says so.
    QSignalSpy selected(panel.get(), &CapturePanel::driverSelected);
    // Choosing the placeholder still emits driverSelected once and shows the connection-failure
    // status.
    panel->cbDriver_Click();
    EXPECT_EQ(panel->cbDriver->currentText(), "<none>");
    EXPECT_EQ(panel->lblStatusString->text(), "カメラに接続できません。");
    EXPECT_EQ(selected.size(), 1);
}

// The fake offers only the source and format dialogs. Capture and compression are enabled anyway,
// while the audio and display buttons follow what is offered.
TEST_F(PanelFixture, ButtonsFollowTheDialogsTheDriverOffers)
{
    DriverDialogs offered;
    offered.source = true;
    offered.format = true;
    build({"cam A", "cam B"}, {}, offered);
    panel->EnableDeviceButtons();
    panel->FillDriverList();
    // No information box appears when at least one driver exists.
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(panel->cbDriver->count(), 2);
    EXPECT_EQ(panel->cbDriver->currentIndex(), 0);
    EXPECT_TRUE(panel->cmdCapture->isEnabled());
    EXPECT_TRUE(panel->cmdCompDlg->isEnabled());
    EXPECT_TRUE(panel->cmdSourceDlg->isEnabled());
    EXPECT_TRUE(panel->cmdFormatDlg->isEnabled());
    EXPECT_FALSE(panel->cmdAudioDlg->isEnabled());
    EXPECT_FALSE(panel->cmdDisplayDlg->isEnabled());
}

TEST_F(PanelFixture, FailingDriverKeepsThePreviousSelection)
{
    // The set {1} makes the fake refuse driver 1, so selecting it fails.
    build({"cam A", "cam B", "cam C"}, {1});
    panel->FillDriverList();
    QSignalSpy selected(panel.get(), &CapturePanel::driverSelected);

    panel->cbDriver->setCurrentIndex(1);
    panel->cbDriver_Click();
    // After the failure the combo box goes back to the previous entry and the control keeps device
    // 0, so the combo box and the control stay in step.
    EXPECT_EQ(panel->cbDriver->currentIndex(), 0);
    EXPECT_EQ(capture->DeviceIndex(), 0);
    EXPECT_EQ(panel->lblStatusString->text(), "カメラに接続できません。");

    panel->cbDriver->setCurrentIndex(2);
    panel->cbDriver_Click();
    EXPECT_EQ(capture->DeviceIndex(), 2);
    // Both clicks emit driverSelected, the failed one included; the second carries the index that
    // connected.
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected[1][0].toInt(), 2);
}

TEST_F(PanelFixture, StatusPanelAtStartUpMirrorsTheControl)
{
    build({"cam"});
    capture->setPreRoll(true);
    capture->setAutoCenter(true);
    capture->setAutoSize(true);
    capture->setWidth(500);
    // InitStatusPanel clears AutoSize and resets the extent to 320 x 240, overriding the width of
    // 500 set above. PreRoll and AutoCenter survive and Preview is on. The status string is the
    // fake's device status.
    panel->InitStatusPanel();
    EXPECT_EQ(panel->lblStatusCode->text(), "Status Panel");
    EXPECT_EQ(panel->lblStatusString->text(), "fake 0");
    EXPECT_FALSE(panel->chkAutoSize->isChecked());
    EXPECT_FALSE(capture->AutoSize());
    EXPECT_EQ(capture->Width(), 320);
    EXPECT_EQ(capture->Height(), 240);
    EXPECT_TRUE(panel->chkPreRoll->isChecked());
    EXPECT_TRUE(panel->chkCenter->isChecked());
    EXPECT_TRUE(panel->chkPreview->isChecked());
    EXPECT_FALSE(panel->chkAudio->isChecked());
    EXPECT_FALSE(panel->chkStretch->isChecked());
    EXPECT_FALSE(panel->chkUserConfirm->isChecked());
    EXPECT_FALSE(panel->chkFrameCallback->isChecked());
}

TEST_F(PanelFixture, EachOptionBoxSetsItsProperty)
{
    build({"cam"});
    panel->InitStatusPanel();
    // Each box is paired with the getter of the property it should drive, called through a member
    // pointer.
    const std::pair<QCheckBox*, bool (Capturo::*)() const> table[] = {
        {panel->chkAudio, &Capturo::CaptureAudio},
        {panel->chkAutoSize, &Capturo::AutoSize},
        {panel->chkCenter, &Capturo::AutoCenter},
        {panel->chkStretch, &Capturo::StretchPreview},
        {panel->chkPreview, &Capturo::Preview},
        {panel->chkPreRoll, &Capturo::PreRoll},
        {panel->chkUserConfirm, &Capturo::UserConfirm},
        {panel->chkFrameCallback, &Capturo::FrameCallback},
    };
    // Each box is clicked twice, so it must flip its property and then restore it; a box wired to
    // the wrong property, or one that only ever sets true, fails here.
    for (const auto& [box, property] : table) {
        const bool before = (capture.get()->*property)();
        box->click();
        EXPECT_EQ((capture.get()->*property)(), !before) << box->text().toStdString();
        box->click();
        EXPECT_EQ((capture.get()->*property)(), before) << box->text().toStdString();
    }
}

TEST_F(PanelFixture, StatusAndErrorEvents)
{
    build({"cam"});
    panel->InitStatusPanel();
    // Code 0 updates the code label but keeps the status string; a non-zero code replaces it. An
    // error with code 0 is ignored, and other errors get the "Error " prefix.
    emit capture->StatusEvent(0, "ignored");
    EXPECT_EQ(panel->lblStatusCode->text(), "StatusCode: 0");
    EXPECT_EQ(panel->lblStatusString->text(), "fake 0");
    emit capture->StatusEvent(300, "Capture started");
    EXPECT_EQ(panel->lblStatusCode->text(), "StatusCode: 300");
    EXPECT_EQ(panel->lblStatusString->text(), "Capture started");
    emit capture->ErrorEvent(0, "nothing");
    EXPECT_EQ(panel->lblStatusString->text(), "Capture started");
    emit capture->ErrorEvent(5, "device lost");
    EXPECT_EQ(panel->lblStatusString->text(), "Error device lost");
}

// Text typed into both extent fields, and what each field shows after its button was pressed.
struct ExtentText
{
    const char* name;
    const char* typed;
    const char* shownWidth;
    const char* shownHeight;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const ExtentText& c, std::ostream* os)
{
    *os << c.name;
}

class PanelExtent : public PanelFixture, public ::testing::WithParamInterface<ExtentText>
{};

// Worked cases: " 333.6 " is trimmed and rounded to 334, already even. "201" drops to the even
// 200, and 99999 is clamped to 1920. "1e30" and "abc" are refused, so the fields show the 320 and
// 240 left by InitStatusPanel.
TEST_P(PanelExtent, TextShowsTheExtentTheControlKept)
{
    build({"cam"});
    panel->InitStatusPanel();
    const ExtentText c = GetParam();
    panel->txtWidth->setText(c.typed);
    panel->cmdWidth->click();
    EXPECT_EQ(panel->txtWidth->text(), c.shownWidth);
    panel->txtHeight->setText(c.typed);
    panel->cmdHeight->click();
    EXPECT_EQ(panel->txtHeight->text(), c.shownHeight);
}

INSTANTIATE_TEST_SUITE_P(, PanelExtent,
                         ::testing::Values(ExtentText{"Whole", "400", "400", "400"},
                                           ExtentText{"Fraction", " 333.6 ", "334", "334"},
                                           ExtentText{"Odd", "201", "200", "200"},
                                           ExtentText{"TooLarge", "99999", "1920", "1920"},
                                           ExtentText{"Huge", "1e30", "320", "240"},
                                           ExtentText{"NotANumber", "abc", "320", "240"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelFixture, CancelledSaveDialogsDoNothing)
{
    build({"cam"});
    // A frame is delivered so that the bitmap save has something to write if the dialog ever
    // returned a path.
    fake->deliverFrame(QImage(4, 4, QImage::Format_RGB888));
    // An empty path is how the recording dialog cancels; both buttons still ask it, and neither
    // raises a box.
    savePath.clear();
    panel->cmdSaveAs->click();
    panel->cmdSaveDIB->click();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].title, "Save AVI File");
    EXPECT_EQ(saves[0].filter, "AVI files (*.avi)");
    EXPECT_EQ(saves[0].suffix, "avi");
    // The AVI dialog opens in the application's directory.
    EXPECT_EQ(saves[0].directory, QCoreApplication::applicationDirPath());
    EXPECT_EQ(saves[1].title, "Save Frame As Bitmap File");
    EXPECT_EQ(saves[1].filter, "Bitmap files (*.bmp)");
    EXPECT_EQ(saves[1].suffix, "bmp");
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(PanelFixture, SavesGoThroughTheControlAndReportErrors)
{
    QTemporaryDir dir;
    build({"cam"});
    fake->deliverFrame(QImage(4, 4, QImage::Format_RGB888));
    savePath = dir.filePath("shot.bmp");
    panel->cmdSaveDIB->click();
    // A BMP headers-only file is 54 bytes, so a bigger file means pixel data was written.
    EXPECT_TRUE(QFileInfo(savePath).size() > 54);
    EXPECT_TRUE(recorder.boxes.empty());

    // A capture file that was never recorded makes Save As report it in an information box and
    // copy nothing.
    capture->setCaptureFile(dir.filePath("never.avi"));
    savePath = dir.filePath("copy.avi");
    panel->cmdSaveAs->click();
    ASSERT_EQ(recorder.boxes.size(), 1);
    EXPECT_EQ(recorder.boxes[0].icon, MessageBoxHook::Icon::Information);
    EXPECT_EQ(recorder.boxes[0].caption, StationMessageBox::applicationTitle());
    EXPECT_EQ(recorder.boxes[0].text, "No capture has been recorded yet.");
    EXPECT_FALSE(QFileInfo::exists(savePath));
}

TEST_F(PanelFixture, PreRollBoxStartsOrCancelsTheCapture)
{
    build({"cam"});
    capture->setPreRoll(true);
    recorder.answer = MessageBoxHook::Answer::Cancel;
    // With PreRoll on, the first click raises an OK/Cancel box. Cancel makes the back end cancel
    // the pre-rolled capture and never start it.
    panel->cmdCapture->click();
    ASSERT_EQ(recorder.boxes.size(), 1);
    EXPECT_EQ(recorder.boxes[0].caption, StationMessageBox::applicationTitle());
    EXPECT_EQ(recorder.boxes[0].text,
              "Using precise capture controls.\nPreRoll complete - Click OK to "
              "start capture immediately.");
    EXPECT_EQ(recorder.boxes[0].buttons, MessageBoxHook::Buttons::OkCancel);
    EXPECT_EQ(fake->cancelCalls, 1);
    EXPECT_EQ(fake->startCalls, 0);
    EXPECT_FALSE(capture->CaptureRunning());

    recorder.answer = MessageBoxHook::Answer::Ok;
    // Ok starts it, and the capture counts as running until the next click.
    panel->cmdCapture->click();
    EXPECT_EQ(fake->startCalls, 1);
    EXPECT_TRUE(capture->CaptureRunning());
    // The same button stops it.
    QSignalSpy finished(capture.get(), &Capturo::CaptureFinished);
    panel->cmdCapture->click();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(capture->CaptureRunning());
}

TEST_F(PanelFixture, DeclinedConfirmationStartsNothing)
{
    build({"cam"});
    capture->setUserConfirm(true);
    recorder.answer = MessageBoxHook::Answer::Cancel;
    panel->InitStatusPanel();
    // A declined confirmation stops before the back end is prepared, and the status line keeps its
    // start-up text.
    panel->cmdCapture->click();
    EXPECT_EQ(recorder.boxes.size(), 1);
    EXPECT_EQ(fake->prepareCalls, 0);
    EXPECT_EQ(panel->lblStatusString->text(), "fake 0");
}

struct FilterCase
{
    const char* name;
    const char* classic;
    const char* qt;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

class NameFilter : public ::testing::TestWithParam<FilterCase>
{};

// Worked cases: a description already holding a pattern is kept as is; a bare one gets its
// patterns appended in parentheses, with ';' turned into spaces. Several pairs are joined with
// ";;", and an empty string stays empty.
TEST_P(NameFilter, ClassicPairsBecomeQtFilters)
{
    EXPECT_EQ(CapturePanel::nameFilter(GetParam().classic), GetParam().qt);
}

INSTANTIATE_TEST_SUITE_P(
    , NameFilter,
    ::testing::Values(FilterCase{"WithPattern", "AVI files (*.avi)|*.avi", "AVI files (*.avi)"},
                      FilterCase{"BarePattern", "Pictures|*.bmp;*.dib", "Pictures (*.bmp *.dib)"},
                      FilterCase{"Two", "A (*.a)|*.a|B|*.b", "A (*.a);;B (*.b)"},
                      FilterCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The reasons a camera gives no fresh frames fit the status panel's line,
// even a long by-id name with nowhere to break: shortened in the middle,
// whole in the tooltip.
TEST_F(PanelFixture, CameraFaultTextsFitTheStatusLine)
{
    // The panel is shown so that the label has a real width and font metrics to measure against.
    build({"USB Camera"});
    panel->InitStatusPanel();
    panel->show();
    QLabel* line = panel->lblStatusString;
    for (const QString fault :
         {"no frames for 12 s",
          "device /dev/v4l/by-id/usb-Logitech_HD_Webcam_C270_A1B2C3D4-video-index0 gone",
          "GStreamer error: Internal data stream error. (streaming stopped, reason error (-5))"}) {
        emit capture->ErrorEvent(1, fault);
        const QString full = "Error " + fault;
        // Whatever the fault, the shown text must fit the label's contents rect and the layout
        // audit must report nothing.
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width())
            << fault.toStdString();
        EXPECT_EQ(layoutFaults(*panel).join('\n').toStdString(), "") << fault.toStdString();
        // Text that fits is shown whole with no tooltip. Longer text keeps its first 12 and last 4
        // characters, with the middle elided and the full text in the tooltip.
        if (line->text() == full) {
            EXPECT_EQ(line->toolTip(), "");
        } else {
            EXPECT_EQ(line->toolTip(), full);
            EXPECT_TRUE(line->text().startsWith(full.left(12))) << line->text().toStdString();
            EXPECT_TRUE(line->text().endsWith(full.right(4))) << line->text().toStdString();
        }
    }
    // The by-id name is longer than the line.
    EXPECT_NE(line->toolTip(), "");

    // A short error after a long one must clear the old tooltip.
    emit capture->ErrorEvent(1, "device lost");
    EXPECT_EQ(line->text(), "Error device lost");
    EXPECT_EQ(line->toolTip(), "");
}

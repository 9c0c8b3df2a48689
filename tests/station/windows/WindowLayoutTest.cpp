// The station's windows as a user meets them, on the offscreen platform with
// the real fonts: every text whole, no control over another, nothing moving
// when the banner shows.
#include "base/ui/OnOffSwitch.h"
#include "capture/CapturePanel.h"
#include "capture/Capturo.h"
#include "station/remote/RemoteService.h"
#include "station/settings/SettingsStore.h"
#include "station/windows/Form1.h"
#include "station/windows/Form2.h"
#include "station/windows/Form3.h"
#include "station/windows/Form4.h"
#include "station/windows/frmCapTest.h"
#include "tests/support/LayoutAudit.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SampleSettings.h"
#include "tests/support/TestStation.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Shows the window and forces its top layout to compute geometry now, then runs pending events so
// that deferred resizes and polish land before anything is measured. The window must have a
// top-level layout, since layout() is dereferenced unchecked.
void settle(QWidget& window)
{
    window.show();
    window.layout()->activate();
    QApplication::processEvents();
}

// Settles the window first, then joins every fault layoutFaults reports, one per line. An empty
// result means no fault, and a failing EXPECT_EQ prints the whole list.
std::string faultsOf(QWidget& window)
{
    settle(window);
    return layoutFaults(window).join(QLatin1Char('\n')).toStdString();
}

// Every test gets its own temporary data directory, filled in SetUp before any window opens on it.
// m_boxes is declared before m_dir, so it is built first and destroyed last, outliving the
// directory.
class WindowLayoutTest : public ::testing::Test
{
protected:
    // Settings as an owner's station has them: paths of a usual depth and a
    // location text of some length.
    void SetUp() override
    {
        // The store writes into m_dir, which every window opened later reads at start. A failed
        // write stops the test through ASSERT_TRUE.
        SettingsStore store(m_dir.path());
        UploadSettings upload =
            SampleSettings::station(QStringLiteral("/home/halvex/.local/share/halvex3"),
                                    QStringLiteral("ftp.example.jp:21:30"));
        // A remote directory is given as well, so that field is not empty when the upload settings
        // are laid out.
        upload.Remote1_dir = QStringLiteral("/live");
        ASSERT_TRUE(store.writeUpload(upload, nullptr));
        ASSERT_TRUE(store.writePoint(SampleSettings::point(), PointKey::LiveCycle, nullptr));
    }

    // Each call opens a new station on the same directory, with the settings SetUp wrote.
    std::unique_ptr<frmCapTest> openWindow() { return openTestStation(m_dir.path()); }

    MessageBoxRecorder m_boxes;
    QTemporaryDir m_dir;
};

// Checks the main window twice: once as it starts, and once after the live button is pressed and
// the banner shows its text.
TEST_F(WindowLayoutTest, MainWindowShowsEveryTextWhole)
{
    auto window = openWindow();
    EXPECT_EQ(faultsOf(*window), "");
    // The path field carries the saved camera address unchanged.
    EXPECT_EQ(window->Text3->displayText(), window->state().uploadSettings.CAM1_jpgAddr);

    // The press comes before the banner is filled, so the second check sees the window in its
    // state after that press.
    window->Command2->click();
    window->Label16->setText(QStringLiteral("アップロ－ド正常終了"));
    window->Label16->show();
    EXPECT_EQ(faultsOf(*window), "");
}

// Walks every tab of the upload settings window and both pages of the timer window, checking each
// page and saving a picture of it in the build directory.
TEST_F(WindowLayoutTest, SettingsWindowsShowEveryTextWhole)
{
    auto window = openWindow();
    settle(*window);
    window->Command1->click();
    EXPECT_EQ(faultsOf(*window->form1), "");
    window->form1->tabs->setCurrentIndex(1);
    EXPECT_EQ(faultsOf(*window->form1), "");
    window->form1->grab().save(QStringLiteral(HALVEX_BINARY_DIR "/form1-security.png"));
    window->form1->tabs->setCurrentIndex(2);
    EXPECT_EQ(faultsOf(*window->form1), "");
    window->form1->grab().save(QStringLiteral(HALVEX_BINARY_DIR "/form1-watch.png"));
    window->form1->tabs->setCurrentIndex(3);
    EXPECT_EQ(faultsOf(*window->form1), "");
    window->form1->grab().save(QStringLiteral(HALVEX_BINARY_DIR "/form1-archive.png"));
    // form1 is rejected before Command3 is clicked. While form1 is open the main window is
    // disabled, and a click on a disabled button does nothing.
    window->form1->reject();
    window->Command3->click();
    EXPECT_EQ(faultsOf(*window->form2), "");
    window->form2->grab().save(QStringLiteral(HALVEX_BINARY_DIR "/form2-timer.png"));
    // The rules page with every rule set and a week in the preview.
    window->form2->latitudeEdit->setText(QStringLiteral("35.6895"));
    window->form2->longitudeEdit->setText(QStringLiteral("139.6917"));
    window->form2->weeklyEdit->setText(QStringLiteral("Mon-Fri 08:00-18:00; Sat 10:00-16:00"));
    window->form2->sunEdit->setText(QStringLiteral("sunrise-30 sunset+30"));
    window->form2->daysOffEdit->setText(QStringLiteral("12/31-1/3, 2027-05-05"));
    window->form2->tabs->setCurrentIndex(1);
    EXPECT_EQ(faultsOf(*window->form2), "");
    window->form2->grab().save(QStringLiteral(HALVEX_BINARY_DIR "/form2-rules.png"));
    window->form2->close();
}

// Without a camera the panel's first reading fails after a second; the
// panel is laid out all the same.
TEST_F(WindowLayoutTest, CameraPanelShowsEveryTextWhole)
{
    // Command5 opens the camera panel, form3. It is checked even though no camera answers.
    auto window = openWindow();
    settle(*window);
    window->Command5->click();
    EXPECT_EQ(faultsOf(*window->form3), "");
    window->form3->grab().save(QStringLiteral(HALVEX_BINARY_DIR "/form3.png"));
}

// The remote service's window with a visitor's camera state: every text
// whole, and the picture kept for a look.
TEST_F(WindowLayoutTest, RemoteServiceWindowShowsEveryTextWhole)
{
    // Check1 turns external control on, which shows form4. The SetForm_CAM_ methods then copy the
    // camera state set below into that window.
    auto window = openWindow();
    settle(*window);
    window->Check1->click();
    RemoteService& service = window->remoteService();
    CameraState& camera = window->state().camera;
    camera.Right_count = -10;
    camera.Up_count = 10;
    camera.Wide_count = 10;
    camera.POWER = 1;
    camera.AE_EN = 1;
    service.SetForm_CAM_LeftRight();
    service.SetForm_CAM_UpDown();
    service.SetForm_CAM_ZoomCtrl();
    service.SetForm_CAM_AE();
    service.SetForm_CAM_Power();
    Form4& form = *window->form4;
    // Counts are shown with a sign. Up_count 10 puts the vertical scroll bar at -10, so that bar
    // runs opposite to the count.
    EXPECT_EQ(form.Label9->text(), QStringLiteral("-10"));
    EXPECT_EQ(form.Label10->text(), QStringLiteral("+10"));
    EXPECT_EQ(form.HScroll2->value(), -10);
    EXPECT_EQ(form.VScroll1->value(), -10);
    EXPECT_EQ(form.OnOffSw->text(), QStringLiteral("ON"));
    EXPECT_TRUE(form.Check1->isChecked());
    EXPECT_EQ(form.LblStatus->text(), QStringLiteral("No Control User"));
    EXPECT_EQ(faultsOf(form), "");
    form.grab().save(QStringLiteral(HALVEX_BINARY_DIR "/form4.png"));
}

// The live button's position, taken in window coordinates, must be the same with each banner shown
// and again after it is hidden. That holds only if the banner's space is kept whether it shows or
// not.
TEST_F(WindowLayoutTest, LiveButtonStaysPutWhenTheBannerShows)
{
    auto window = openWindow();
    settle(*window);
    const QPoint before = window->Command2->mapTo(window.get(), QPoint(0, 0));
    for (const char* banner : {"撮影中", "ファイルアップロ－ド", "接続エラー"}) {
        window->Label16->setText(QString::fromUtf8(banner));
        window->Label16->show();
        settle(*window);
        // Streaming the banner names which text moved the button when the check fails.
        EXPECT_EQ(window->Command2->mapTo(window.get(), QPoint(0, 0)), before) << banner;
        window->Label16->hide();
        settle(*window);
        EXPECT_EQ(window->Command2->mapTo(window.get(), QPoint(0, 0)), before) << banner;
    }
}

// The capture control sizes itself by its width and height properties; a
// large picture scrolls inside the preview instead of covering the window.
TEST_F(WindowLayoutTest, LargeCaptureSizeStaysInsideThePreview)
{
    // Where the frame display sits before the capture control is enlarged. The enlarged preview
    // must not overlap it.
    auto window = openWindow();
    settle(*window);
    const QRect frameDisplay(window->Image2->mapTo(window.get(), QPoint(0, 0)),
                             window->Image2->size());
    window->Capturo1->setWidth(1280);
    window->Capturo1->setHeight(720);
    settle(*window);
    // The capture control's parent is the preview that holds it. That preview must stay within 320
    // by 240 and clear of Image2, however large the picture is.
    const QWidget* view = window->Capturo1->parentWidget();
    const QRect preview(view->mapTo(window.get(), QPoint(0, 0)), view->size());
    EXPECT_FALSE(preview.intersects(frameDisplay));
    EXPECT_LE(preview.width(), 320);
    EXPECT_LE(preview.height(), 240);
    EXPECT_EQ(faultsOf(*window), "");
}

TEST_F(WindowLayoutTest, PathFieldsFollowTheUploadSettingsWindow)
{
    // A path edited in the upload settings window and applied through Command1_Click(1) must
    // appear in the main window's field and in its tooltip.
    auto window = openWindow();
    settle(*window);
    window->Command1->click();
    const QString moved = QStringLiteral("/srv/camera/roof/live.jpg");
    window->form1->Text9->setText(moved);
    window->form1->Command1_Click(1);
    EXPECT_EQ(window->Text3->text(), moved);
    EXPECT_EQ(window->Text3->toolTip(), moved);
}

} // namespace

/*
 * Tests drive the station's main window, frmCapTest, each on a fresh temporary data directory.
 * writeSettings stores upload and screen settings first, then openWindow starts the window through
 * openTestStation with a list of capture driver names. The tests click buttons or call the timer
 * handlers directly, then read back state(), widget texts and colours, and the files in the
 * directory. Message boxes land in m_boxes, where tests count them by text. setClock replaces the
 * window's clock so that schedule ticks fall on chosen seconds.
 */
#include "station/windows/frmCapTest.h"

#include "base/StationMessageBox.h"
#include "base/WindowTimer.h"
#include "base/ui/BgrColor.h"
#include "capture/CapturePanel.h"
#include "capture/Capturo.h"
#include "station/remote/RemoteService.h"
#include "station/settings/SettingsStore.h"
#include "station/windows/Form1.h"
#include "station/windows/Form2.h"
#include "station/windows/Form4.h"
#include "tests/support/CommandFileWriter.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SampleSettings.h"
#include "tests/support/TestStation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class MainWindowTest : public ::testing::Test
{
protected:
    QString dataDir() const { return m_dir.path(); }

    // The default gives two drivers, so the driverIndex of 1 that writeSettings stores names an
    // existing one.
    std::unique_ptr<frmCapTest> openWindow(QStringList drivers = {QStringLiteral("Camera A"),
                                                                  QStringLiteral("Camera B")})
    {
        return openTestStation(dataDir(), drivers);
    }

    // networkChoice 1 is the LAN channel, whose period is lan (Cycle_Time1), and 0 is the internet
    // channel with internet (Cycle_Time2). reduction is the index of the Option2 button to select.
    // Periods are text in milliseconds.
    void writeSettings(int networkChoice, int reduction = 0, const QString& lan = "1000",
                       const QString& internet = "4000", int driverIndex = 1)
    {
        SettingsStore store(dataDir());
        UploadSettings upload = SampleSettings::station(dataDir());
        upload.Cycle_Time1 = lan;
        upload.Cycle_Time2 = internet;
        ASSERT_TRUE(store.writeUpload(upload, nullptr));
        ScreenSettings screen;
        screen.DriverIndex = driverIndex;
        screen.NetworkChoice = networkChoice;
        screen.JpegReduction = reduction;
        ASSERT_TRUE(store.writeScreen(screen, nullptr));
    }

    // A missing or unreadable file reads as an empty array, the same as an empty file.
    QByteArray fileBytes(const QString& name) const
    {
        QFile file(dataDir() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    MessageBoxRecorder m_boxes;
    QTemporaryDir m_dir;
};

// With no settings file there is exactly one box, the one about the screen settings. The window
// falls back to the LAN channel, a period of 0, and live off. Starting does not create
// gamenset.txt.
TEST_F(MainWindowTest, StartsWithoutAnySettingsFile)
{
    auto window = openWindow();
    EXPECT_EQ(m_boxes.count(QStringLiteral("画面情報を取得できませんでした。")), 1);
    EXPECT_EQ(m_boxes.boxes.size(), 1);
    EXPECT_TRUE(window->Option1[1]->isChecked());
    EXPECT_EQ(window->state().IT_select, 1);
    EXPECT_TRUE(window->Option2[0]->isChecked());
    EXPECT_EQ(window->Timer2->Interval(), 0);
    EXPECT_FALSE(window->Timer2->Enabled());
    EXPECT_EQ(window->state().LIVE_Running, 0);
    EXPECT_TRUE(window->state().SettingsLoaded);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Halvex　ver3.12"));
    EXPECT_EQ(window->Text9->text(), QStringLiteral("ライブ停止中"));
    EXPECT_FALSE(QFile::exists(dataDir() + QStringLiteral("/gamenset.txt")));
}

// Choice 0 with reduction 2 is restored at start: internet channel, period 4000 from Cycle_Time2,
// and Option2[2]. Selecting the saved buttons at start must not rewrite the file, because a click
// after start does (next test).
TEST_F(MainWindowTest, SavedInternetChannelIsSelectedWithoutRewritingTheFile)
{
    writeSettings(0, 2);
    const QByteArray before = fileBytes(QStringLiteral("gamenset.txt"));
    auto window = openWindow();
    EXPECT_TRUE(m_boxes.boxes.isEmpty());
    EXPECT_EQ(window->state().IT_select, 0);
    EXPECT_TRUE(window->Option1[0]->isChecked());
    EXPECT_EQ(window->Timer2->Interval(), 4000);
    EXPECT_EQ(window->Text12->text(), QStringLiteral("4000"));
    EXPECT_TRUE(window->Option2[2]->isChecked());
    EXPECT_EQ(window->capturePanel->cbDriver->currentIndex(), 1);
    EXPECT_EQ(fileBytes(QStringLiteral("gamenset.txt")), before);
}

// The click saves the new channel and keeps the driver index read at start.
TEST_F(MainWindowTest, ClickingAChannelAfterStartUpSavesTheScreen)
{
    writeSettings(1);
    auto window = openWindow();
    window->Option1[0]->click();
    EXPECT_EQ(window->state().IT_select, 0);
    ScreenSettings screen;
    ASSERT_TRUE(SettingsStore(dataDir()).readScreen(screen));
    EXPECT_EQ(screen.NetworkChoice, 0);
    EXPECT_EQ(screen.DriverIndex, 1);
}

// The LAN period of 1000 lets live start, unlike the period of 0 refused in PeriodOfZeroIsRefused.
// The manual capture button is locked only while live runs.
TEST_F(MainWindowTest, LiveSwitchPressedTwiceIsStoppedAgain)
{
    writeSettings(1);
    auto window = openWindow();
    window->Command2->click();
    EXPECT_EQ(window->state().LIVE_Running, 1);
    EXPECT_TRUE(window->Timer2->Enabled());
    EXPECT_EQ(window->Command2->text(), QStringLiteral("ライブ停止"));
    EXPECT_EQ(window->Text9->text(), QStringLiteral("ライブ稼動中"));
    EXPECT_EQ(BgrColor::background(window->Label1), 0xC0C0FFu);
    EXPECT_FALSE(window->capturePanel->cmdCapture->isEnabled());

    window->Command2->click();
    EXPECT_EQ(window->state().LIVE_Running, 0);
    EXPECT_FALSE(window->Timer2->Enabled());
    EXPECT_EQ(window->Command2->text(), QStringLiteral("ライブ稼動"));
    EXPECT_EQ(window->Text9->text(), QStringLiteral("ライブ停止中"));
    EXPECT_EQ(BgrColor::background(window->Text9), 0xFF0000u);
    EXPECT_EQ(BgrColor::background(window->Label1), 0x808080u);
    EXPECT_TRUE(window->Label16->isHidden());
    EXPECT_TRUE(window->capturePanel->cmdCapture->isEnabled());
}

// FTPFlag marks an upload in progress. Closing then only sets ENDFlag and leaves the window open,
// without emitting programEnded. Once the flag is clear, a second close ends the program once and
// stops Timer1.
TEST_F(MainWindowTest, CloseDuringAnUploadRunIsDeferred)
{
    auto window = openWindow();
    QSignalSpy ended(window.get(), &frmCapTest::programEnded);
    window->state().FTPFlag = true;
    window->close();
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(window->state().ENDFlag);
    EXPECT_TRUE(window->isVisible());

    window->state().FTPFlag = false;
    window->close();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(window->Timer1->Enabled());
}

// With no driver, one box is shown, the driver list holds a single placeholder, and capture stays
// disabled.
TEST_F(MainWindowTest, NoCaptureDriverStillStarts)
{
    auto window = openWindow({});
    EXPECT_EQ(m_boxes.count(QStringLiteral("No Video Capture Device!")), 1);
    ASSERT_EQ(window->capturePanel->cbDriver->count(), 1);
    EXPECT_EQ(window->capturePanel->cbDriver->itemText(0), QStringLiteral("<none>"));
    EXPECT_FALSE(window->capturePanel->cmdCapture->isEnabled());
}

// External control locks the settings button and the channel buttons. Turning it off unlocks them
// and leaves the live cycle's timer running.
TEST_F(MainWindowTest, UncheckingExternalControlKeepsTheLiveCycleArmed)
{
    writeSettings(1);
    auto window = openWindow();
    window->Command2->click();
    window->Check1->click();
    EXPECT_FALSE(window->Command1->isEnabled());
    EXPECT_FALSE(window->Option1[0]->isEnabled());
    window->Check1->click();
    EXPECT_TRUE(window->Timer2->Enabled());
    EXPECT_TRUE(window->Command1->isEnabled());
}

// On the LAN channel the service's command file is the data directory's.
TEST_F(MainWindowTest, ExternalControlStartsAndStopsTheRemoteService)
{
    // The service polls every 1000 ms. The command file's first record is set to No Command when
    // the service starts.
    writeSettings(1);
    auto window = openWindow();
    window->Check1->click();
    EXPECT_TRUE(window->form4->isVisible());
    EXPECT_TRUE(window->remoteService().isRunning());
    EXPECT_TRUE(window->remoteService().Timer1().Enabled());
    EXPECT_EQ(window->remoteService().Timer1().Interval(), 1000);
    EXPECT_EQ(firstRecord(dataDir() + QStringLiteral("/command.txt")).value(0),
              QStringLiteral("No Command"));
    EXPECT_TRUE(window->isEnabled());
    // The casts give the braced list one element type, since the buttons are of different classes.
    for (QWidget* locked :
         {static_cast<QWidget*>(window->Command1), static_cast<QWidget*>(window->Command5),
          static_cast<QWidget*>(window->Option1[0])})
        EXPECT_FALSE(locked->isEnabled());

    // A window opened and closed meanwhile leaves the locks as they were.
    window->Command3->click();
    // Closing a settings window normally re-enables the main window, but it must not undo the
    // locks set by external control.
    window->form2->close();
    EXPECT_FALSE(window->Command1->isEnabled());
    EXPECT_FALSE(window->Command5->isEnabled());

    // Stopping writes Live Stop with a remark in record 1. No box may appear along the way; on
    // failure the box texts are printed.
    window->Check1->click();
    EXPECT_FALSE(window->form4->isVisible());
    EXPECT_FALSE(window->remoteService().isRunning());
    EXPECT_EQ(firstRecord(dataDir() + QStringLiteral("/command.txt")),
              QStringList({QStringLiteral("Live Stop"), QStringLiteral("現在Halvex未稼動です")}));
    EXPECT_TRUE(window->Command1->isEnabled());
    EXPECT_TRUE(m_boxes.boxes.isEmpty()) << m_boxes.texts().join('\n').toStdString();
}

// The saved screen starts the service; closing the station stops it, and
// the box stays saved for the next start. Without a display the program
// leaves the windows hidden, and the service and the close work the same.
TEST_F(MainWindowTest, SavedExternalControlRunsUntilTheStationCloses)
{
    // The guard restores shown windows when the test leaves, even when an ASSERT inside the loop
    // returns early.
    const auto restore = qScopeGuard([] { frmCapTest::setWindowsShown(true); });
    // Each pass rewrites the settings and opens its own window, which is destroyed at the end of
    // the pass.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "windows shown" : "windows hidden");
        frmCapTest::setWindowsShown(shown);
        writeSettings(1);
        SettingsStore store(dataDir());
        ScreenSettings screen;
        screen.NetworkChoice = 1;
        screen.ExternalControl = 1;
        ASSERT_TRUE(store.writeScreen(screen, nullptr));
        auto window = openWindow();
        EXPECT_EQ(window->isVisible(), shown);
        EXPECT_EQ(window->form4->isVisible(), shown);
        EXPECT_TRUE(window->Check1->isChecked());
        EXPECT_TRUE(window->remoteService().isRunning());
        QSignalSpy ended(window.get(), &frmCapTest::programEnded);
        window->close();
        EXPECT_EQ(ended.count(), 1);
        EXPECT_EQ(firstRecord(dataDir() + QStringLiteral("/command.txt")).value(0),
                  QStringLiteral("Live Stop"));
        ScreenSettings saved;
        ASSERT_TRUE(store.readScreen(saved));
        // Closing the station stops the service but leaves ExternalControl saved as 1.
        EXPECT_EQ(saved.ExternalControl, 1);
    }
}

// Rejecting the service window clears the check box and stops the service, which writes Live Stop
// to the command file.
TEST_F(MainWindowTest, ClosingTheServiceWindowClearsExternalControl)
{
    writeSettings(1);
    auto window = openWindow();
    window->Check1->click();
    window->form4->reject();
    EXPECT_FALSE(window->Check1->isChecked());
    EXPECT_FALSE(window->form4->isVisible());
    EXPECT_EQ(firstRecord(dataDir() + QStringLiteral("/command.txt")).value(0),
              QStringLiteral("Live Stop"));
}

// Headless, nobody watches the preview: the camera is held only while a shot
// may be asked for (live on, or the remote service steering the camera).
TEST_F(MainWindowTest, CaptureDeviceIsHeldOnlyWhileShotsMayBeAsked)
{
    writeSettings(1);
    auto window = openWindow();
    const CaptureBackend& capture = window->Capturo1->backend();
    EXPECT_FALSE(capture.isDeviceOpen());
    // Each step clicks a button and states whether the device must be open afterwards. The device
    // stays open while live or external control is on, and closes only when both are off: see the
    // two steps where one is switched off while the other still runs.
    const struct
    {
        const char* step;
        QAbstractButton* button;
        bool open;
    } steps[] = {
        {"live on", window->Command2, true},
        {"external control on", window->Check1, true},
        {"live off", window->Command2, true},
        {"external control off", window->Check1, false},
        {"external control on", window->Check1, true},
        {"live on", window->Command2, true},
        {"external control off", window->Check1, true},
        {"live off", window->Command2, false},
    };
    for (const auto& step : steps) {
        step.button->click();
        EXPECT_EQ(capture.isDeviceOpen(), step.open) << step.step;
    }
}

// The upload settings window disables the main window while it is open. Command1[0] closes it and
// enables the main window again.
TEST_F(MainWindowTest, UploadSettingsWindowDisablesAndReenablesTheMainWindow)
{
    auto window = openWindow();
    window->Command1->click();
    EXPECT_FALSE(window->isEnabled());
    EXPECT_FALSE(window->Command2->isEnabled());
    EXPECT_TRUE(window->form1->isVisible());
    window->form1->Command1[0]->click();
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(window->Command2->isEnabled());
    EXPECT_FALSE(window->form1->isVisible());
}

// Timer1, the schedule, is stopped while the timer window is open. Saving with Option1[1] selected
// restarts it, sets LoopTimeActive, recolours Text13 and Text11, and writes the value to the timer
// file.
TEST_F(MainWindowTest, TimerSettingsWindowStopsTheScheduleWhileOpen)
{
    auto window = openWindow();
    window->Command3->click();
    EXPECT_FALSE(window->isEnabled());
    EXPECT_FALSE(window->Timer1->Enabled());
    ASSERT_TRUE(window->form2->isVisible());

    window->form2->Option1[1]->click();
    window->form2->Command1[1]->click();
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(window->Timer1->Enabled());
    EXPECT_EQ(window->state().timerSettings.LoopTimeActive, 1);
    EXPECT_EQ(BgrColor::background(window->Text13), 0xFFu);
    EXPECT_EQ(BgrColor::background(window->Text11), 0x0u);
    TimerSettings saved;
    SettingsStore(dataDir()).readTimer(saved);
    EXPECT_EQ(saved.LoopTimeActive, 1);
}

TEST_F(MainWindowTest, LocationButtonWritesPointFile)
{
    auto window = openWindow();
    // Leading spaces are dropped and the trailing one is kept. The shot time written is 20
    // characters long.
    window->Text1->setText(QStringLiteral("  屋上カメラ "));
    window->Command4->click();
    PointInfo point;
    SettingsStore(dataDir()).readPoint(point);
    EXPECT_EQ(point.CAM1_point, QStringLiteral("屋上カメラ "));
    EXPECT_EQ(point.Shot_Time.size(), 20);
}

// The live cycle with GStreamer's test pattern behind the real capture control.
TEST_F(MainWindowTest, LanShotWithTheTestPatternWritesTheFourFiles)
{
    // Driver 0, with the window built directly rather than through openTestStation, so a real
    // capture control with the test pattern is used. The window lives on the stack.
    writeSettings(1, 0, "1000", "4000", 0);
    frmCapTest window(dataDir());
    ASSERT_GE(window.capturePanel->cbDriver->count(), 1);
    // Not live and not watched: the device is released and opened for the shot alone.
    EXPECT_FALSE(window.Capturo1->backend().isDeviceOpen());
    window.Text1->setText(QStringLiteral("  テスト地点"));
    // Calling the live tick directly takes one shot. The device is opened for it and released
    // afterwards.
    window.Timer2_Timer();
    EXPECT_FALSE(window.Capturo1->backend().isDeviceOpen());
    EXPECT_TRUE(m_boxes.boxes.isEmpty());
    for (const char* name : {"live.bmp", "jpgconv.jpg", "live.jpg", "point.txt"})
        EXPECT_TRUE(QFile::exists(dataDir() + QLatin1Char('/') + QLatin1String(name))) << name;
    // With reduction 0 the uploaded jpeg is the converted one byte for byte.
    EXPECT_EQ(fileBytes(QStringLiteral("live.jpg")), fileBytes(QStringLiteral("jpgconv.jpg")));
    EXPECT_EQ(window.state().pointInfo.CAM1_point, QStringLiteral("テスト地点"));
    EXPECT_TRUE(window.Label16->isHidden());
    // The frame display shows the very pixels of the bitmap.
    const QImage shown = window.Image2->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(
        shown,
        QImage(dataDir() + QStringLiteral("/live.bmp")).convertToFormat(QImage::Format_RGB888));
    window.grab().save(QStringLiteral(HALVEX_BINARY_DIR "/main-window-after-shot.png"));

    // Option2[2] makes the next shot a quarter size, rounded up. A 322 wide frame gives (322 + 3)
    // / 4 = 81.
    window.Option2[2]->click();
    window.Timer2_Timer();
    const QImage frame(dataDir() + QStringLiteral("/live.bmp"));
    const QImage quarter(dataDir() + QStringLiteral("/live.jpg"));
    EXPECT_EQ(quarter.width(), (frame.width() + 3) / 4);
    EXPECT_EQ(quarter.height(), (frame.height() + 3) / 4);
}

// Live on a period of 0 ms would take no shot at all while it says it runs.
TEST_F(MainWindowTest, PeriodOfZeroIsRefused)
{
    // No settings are written, so the period is 0. The start-up box is cleared so that only the
    // refusal's box is counted.
    auto window = openWindow();
    m_boxes.boxes.clear();
    window->Command2->click();
    EXPECT_EQ(window->state().LIVE_Running, 0);
    EXPECT_FALSE(window->Timer2->Enabled());
    EXPECT_EQ(window->Text9->text(), QStringLiteral("ライブ停止中"));
    ASSERT_EQ(m_boxes.boxes.size(), 1);
    EXPECT_TRUE(m_boxes.boxes.first().text.contains(QStringLiteral("0 ms")));
}

// The schedule's tick shows the clock and the switch to come; the switching
// itself is the live cycle's (LiveStationTest).
TEST_F(MainWindowTest, ScheduleTickShowsTheClockAndTheOnTime)
{
    writeSettings(1);
    auto window = openWindow();
    // The clock starts one second before OnTime.
    QDateTime now(QDate(2026, 12, 13), QTime(8, 4, 59));
    window->setClock([&now] { return now; });
    window->state().timerSettings.OnTimerActive = 1;
    window->state().timerSettings.EveryDayTimerActive = 1;
    window->state().timerSettings.OnTime = QStringLiteral("08:05");
    window->state().timerSettings.OffTime = QStringLiteral("08:07");

    window->Timer1_Timer();
    // The first tick shows the clock in Text6, with two spaces between date and time.
    EXPECT_EQ(window->Text6->text(), QStringLiteral("2026/12/13  08:04:59"));
    now = now.addSecs(1);
    // At 08:05:00 the daily on time is reached. Text7 shows it with a blank date, and live reports
    // running.
    window->Timer1_Timer();
    EXPECT_EQ(window->Text7->text(), QStringLiteral("__/__/__  08:05"));
    EXPECT_EQ(window->Text9->text(), QStringLiteral("ライブ稼動中"));
}

// The rules lamp is red while the rules say on; the box beside it names the
// next switch of the timer and the rules together.
TEST_F(MainWindowTest, RulesLampAndNextSwitchFollowTheSchedule)
{
    writeSettings(1);
    auto window = openWindow();
    // The time is half a minute before the weekly rule opens, so the rule's 09:00 comes before the
    // timer's 20:00 as the next start.
    QDateTime now(QDate(2026, 12, 14), QTime(8, 59, 30));
    window->setClock([&now] { return now; });
    window->state().config.scheduleWeekly = QStringLiteral("Mon 09:00-12:00");
    window->state().timerSettings.OnTimerActive = 1;
    window->state().timerSettings.EveryDayTimerActive = 1;
    window->state().timerSettings.OnTime = QStringLiteral("20:00");
    window->state().timerSettings.OffTime = QStringLiteral("21:00");

    window->Timer1_Timer();
    // The lamp is black while the rules say off.
    EXPECT_EQ(window->rulesLamp->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(window->nextSwitchText->text(), QStringLiteral("次回の撮影開始: 12/14 09:00"));
    // The tick that switches shows the state before it; the next one after.
    now = now.addSecs(30);
    window->Timer1_Timer();
    now = now.addSecs(1);
    window->Timer1_Timer();
    EXPECT_EQ(window->Text9->text(), QStringLiteral("ライブ稼動中"));
    EXPECT_EQ(window->rulesLamp->palette().color(QPalette::Base), QColor(Qt::red));
    EXPECT_EQ(window->nextSwitchText->text(), QStringLiteral("次回の撮影停止: 12/14 12:00"));
    // At 12:00 the rule closes. One tick later live is stopped, and the next start is the timer's
    // 20:00.
    now = QDateTime(QDate(2026, 12, 14), QTime(12, 0));
    window->Timer1_Timer();
    now = now.addSecs(1);
    window->Timer1_Timer();
    EXPECT_EQ(window->Text9->text(), QStringLiteral("ライブ停止中"));
    EXPECT_EQ(window->nextSwitchText->text(), QStringLiteral("次回の撮影開始: 12/14 20:00"));
}

} // namespace

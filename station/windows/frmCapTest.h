#pragma once

#include "station/core/LiveStation.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class CaptureBackend;
class CapturePanel;
class Capturo;
class Form1;
class Form2;
class Form3;
class Form4;
class Inet;
class RemoteService;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class Tovrasend;
class TovrasendTransport;
class WindowTimer;

// The station's main window: the live cycle's controls and displays over
// the LiveStation it owns, and the place where the remote service is
// switched.
class frmCapTest : public QWidget, private LiveStationView
{
    Q_OBJECT

public:
    // Without a capture back end the window captures through GStreamer.
    explicit frmCapTest(const QString& dataDirectory,
                        std::unique_ptr<CaptureBackend> captureBackend = nullptr,
                        QWidget* parent = nullptr);
    ~frmCapTest() override;

    // Without a display nobody sees the windows: the program then leaves
    // them hidden, so that nothing is painted offscreen for nobody. Shown by
    // default, as the tests see them.
    static void setWindowsShown(bool shown);

    void StartLive() { m_live->StartLive(); }
    void StopLive() { m_live->StopLive(); }
    void FTPUP() { m_live->FTPUP(); }
    void SelectChannel(int index);
    bool GamenSet_Read();
    bool GamenSet_Write();

    // Handlers, public so that tests and the schedule can drive them as a click would.
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Check1_Click();
    void Option1_Click(int index);
    void Option2_Click(int index);
    void Timer1_Timer() { m_live->Timer1_Timer(); }
    void Timer2_Timer() { m_live->Timer2_Timer(); }

    void setClock(LiveStation::Clock clock) { m_live->setClock(std::move(clock)); }
    // The live cycle, whose progress the program reports to a service manager.
    LiveStation& live() { return *m_live; }

    // Re-enables what Command1, Command3 and Command5 disabled; called when
    // the opened window closes.
    void enableAfterChildWindow();

    // The station's run-time state; the windows opened from here get the
    // parts they share by reference.
    StationState& state() { return m_live->state(); }
    const StationState& state() const { return m_live->state(); }

    // Controls.
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    std::array<QRadioButton*, 2> Option1{};
    std::array<QRadioButton*, 4> Option2{};
    QCheckBox* Check1 = nullptr;
    QLineEdit* Text9 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label16 = nullptr;
    QLineEdit* Text12 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    QLineEdit* Text16 = nullptr;
    QLineEdit* Text6 = nullptr;
    QLineEdit* Text7 = nullptr;
    QLineEdit* Text8 = nullptr;
    QLineEdit* Text14 = nullptr;
    QLineEdit* Text15 = nullptr;
    QLineEdit* Text11 = nullptr;
    QLineEdit* Text10 = nullptr;
    QLineEdit* Text13 = nullptr;
    // The rules of halvex3.conf: red while they say on; and the schedule's
    // next switch ("次回の撮影開始: 12/14 06:22").
    QLineEdit* rulesLamp = nullptr;
    QLineEdit* nextSwitchText = nullptr;
    QLabel* Image2 = nullptr;
    WindowTimer* Timer1 = nullptr;
    WindowTimer* Timer2 = nullptr;
    Capturo* Capturo1 = nullptr;
    CapturePanel* capturePanel = nullptr;
    Form1* form1 = nullptr;
    Form2* form2 = nullptr;
    Form3* form3 = nullptr;
    Form4* form4 = nullptr;
    Tovrasend* Tovrasend1 = nullptr;
    // The remote service's own uploader and its HTTP fetch.
    Tovrasend* remoteUploader = nullptr;
    Inet* Inet1 = nullptr;

    // Index of the first checked reduction button, or -1 when none is.
    int selectedReduction() const override;
    bool isShotRunning() const { return m_live->isShotRunning(); }
    const QString& dataDirectory() const { return m_live->dataDirectory(); }
    RemoteService& remoteService() { return *m_remote; }

signals:
    // The program is to end (the close handling, or the end of an upload run
    // after a deferred close). main() connects this to the application's quit.
    void programEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static bool windowsShown();
    void buildWindow();
    QWidget* buildLiveBox();
    QWidget* buildChannelBox();
    QWidget* buildFilesBox();
    QWidget* buildScheduleBox();
    QWidget* buildVideoRow();
    void showUploadTexts();
    void connectHandlers();
    void Form_Load();
    void loadTimerSettings();
    void loadPointInfo();
    void loadUploadSettings();
    SettingsStore& store() { return m_live->store(); }
    void showScheduleTexts();
    void showScheduleLamps();
    void showRulesLamp(const QDateTime& now);
    void setButtonsForChildWindow(bool enabled);
    void showScreenSaveError();
    void lockForExternalControl();
    void startRemoteService();
    void stopRemoteService();
    void remoteStopped();
    void endProgram();

    // The live cycle's view of the window.
    void showLive(bool live) override;
    void showPeriod(const QString& period) override;
    void showShooting(bool shooting) override;
    void showShotFrame(const QByteArray& bitmap, const QString& bitmapPath) override;
    void showScheduleTick(const QDateTime& now) override;
    void liveStartedBySchedule() override;
    void liveRefused(const QString& reason) override;
    void showBanner(const QString& caption) override;
    void showBanner() override;
    void hideBanner() override;
    void clearStatusCode() override;
    QString location() const override;
    bool stopOnErrorChecked() const override;

    std::unique_ptr<TovrasendTransport> m_uploadTransport;
    std::unique_ptr<LiveStation> m_live;
    std::unique_ptr<TovrasendTransport> m_remoteTransport;
    std::unique_ptr<RemoteService> m_remote;
    bool m_ended = false;
    // The next switch is looked for once a minute and on each change of live.
    qint64 m_nextSwitchKey = -1;
};

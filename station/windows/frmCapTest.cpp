/*
 * The station's main window. It builds the capture control and a hidden uploader and hands both to
 * a LiveStation, which runs the live cycle and its timers; the window serves as that station's
 * view, showing live state, banners, shots and schedule ticks through the methods below. It also
 * owns the settings, timer, camera and remote windows, and the remote service with an uploader of
 * its own. Opening one of the first three disables this window, and that window's closed() enables
 * it again. Form_Load restores the settings and screen files. Closing goes through
 * LiveStation::close, which may put off the end until its ended signal reaches endProgram.
 */
#include "station/windows/frmCapTest.h"

#include "base/EventLog.h"
#include "base/LeadingBlanks.h"
#include "base/StationMessageBox.h"
#include "base/WindowTimer.h"
#include "base/ui/BgrColor.h"
#include "capture/CapturePanel.h"
#include "capture/Capturo.h"
#include "station/core/TovrasendTransport.h"
#include "station/remote/Inet.h"
#include "station/remote/RemoteService.h"
#include "station/windows/Form1.h"
#include "station/windows/Form2.h"
#include "station/windows/Form3.h"
#include "station/windows/Form4.h"
#include "uploader/control/Tovrasend.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Halvex　ver3.12");

constexpr std::uint32_t kGrey = 0x808080;
constexpr std::uint32_t kLightRed = 0xC0C0FF;
constexpr std::uint32_t kLightYellow = 0xC0FFFF;
constexpr std::uint32_t kBlue = 0xFF0000;
constexpr std::uint32_t kSalmon = 0x8080FF;
constexpr std::uint32_t kButtonFace = 0x8000000F;

QLineEdit* newTextBox(QWidget* parent, const QString& text = QString(), int width = 0)
{
    auto* box = new QLineEdit(text, parent);
    if (width > 0)
        box->setFixedWidth(width);
    return box;
}

// Room for the widest of `texts` in the control, so that no caption the
// control takes on later (a status, the other caption of a switch) is cut.
void fitToTexts(QWidget* control, std::initializer_list<const char*> texts)
{
    // Example: if the widest text is 100 pixels, the control gets at least 124.
    int widest = 0;
    for (const char* text : texts)
        widest =
            std::max(widest, control->fontMetrics().horizontalAdvance(QString::fromUtf8(text)));
    constexpr int padding = 24;
    control->setMinimumWidth(widest + padding);
}

// A path field shows a typical full path without scrolling; the window can
// be widened for longer ones, and the tool tip always holds the whole path.
constexpr int kPathCharacters = 52;

void setMinimumCharacters(QLineEdit* box, int characters)
{
    // With an average character of 7 pixels, 52 characters ask for 364 pixels.
    box->setMinimumWidth(box->fontMetrics().averageCharWidth() * characters);
}

// Sets a text box that the window refreshes on every schedule tick; an
// unchanged text is left alone, so the box does not jump while it is read.
void showText(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

void showPath(QLineEdit* box, const QString& path)
{
    // An unchanged path returns early, so the cursor does not jump to the start while the box is
    // read. A new path shows its beginning and puts the whole path in the tool tip.
    if (box->text() == path)
        return;
    box->setText(path);
    box->setCursorPosition(0);
    box->setToolTip(path);
}

bool& shownFlag()
{
    // One flag for the whole program, true until setWindowsShown(false). The constructor's
    // Form_Load already reads it, so it must be set before a frmCapTest is made for the main
    // window to stay hidden. It also decides whether the remote window appears when the service
    // starts.
    static bool shown = true;
    return shown;
}

} // namespace

frmCapTest::frmCapTest(const QString& dataDirectory, std::unique_ptr<CaptureBackend> captureBackend,
                       QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(kTitle);
    // Without a given backend the capture control is made with its own.
    Capturo1 = captureBackend ? new Capturo(std::move(captureBackend), this) : new Capturo(this);
    Tovrasend1 = new Tovrasend(this);
    Tovrasend1->hide();
    // The transport gets the uploader's core and a callback that shows or hides the uploader
    // control when asked.
    m_uploadTransport = std::make_unique<TovrasendTransport>(
        Tovrasend1->core(), [control = Tovrasend1](bool visible) { control->setVisible(visible); });
    // LiveStation reaches this window through the LiveStationView it implements.
    LiveStationView& view = *this;
    m_live =
        std::make_unique<LiveStation>(dataDirectory, *Capturo1, *m_uploadTransport, view, this);
    // Timer1 and Timer2 are the live station's timers, so the setEnabled calls in this window act
    // on the timers the live cycle uses.
    Timer1 = m_live->Timer1;
    Timer2 = m_live->Timer2;
    // The window is built before connectHandlers wires it. Form_Load runs last because it fills
    // the finished controls and runs their handlers.
    buildWindow();
    connectHandlers();
    Form_Load();
}

frmCapTest::~frmCapTest() = default;

void frmCapTest::setWindowsShown(bool shown)
{
    shownFlag() = shown;
}

bool frmCapTest::windowsShown()
{
    return shownFlag();
}

void frmCapTest::buildWindow()
{
    auto* layout = new QGridLayout(this);

    auto* title = new QLabel(kTitle, this);
    QFont titleFont = title->font();
    titleFont.setPointSize(titleFont.pointSize() + 4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title, 0, 0, 1, 2);

    layout->addWidget(buildLiveBox(), 1, 0);
    layout->addWidget(buildChannelBox(), 1, 1);
    layout->addWidget(buildFilesBox(), 2, 0, 1, 2);
    layout->addWidget(buildScheduleBox(), 3, 0);

    auto* buttons = new QVBoxLayout;
    Command1 = new QPushButton(QStringLiteral("アップロ－ド設定"), this);
    Command3 = new QPushButton(QStringLiteral("タイマ－設定"), this);
    Command5 = new QPushButton(QStringLiteral("カメラコントロ－ル"), this);
    buttons->addWidget(Command1);
    buttons->addWidget(Command3);
    buttons->addWidget(Command5);
    buttons->addStretch();
    layout->addLayout(buttons, 3, 1);

    layout->addWidget(buildVideoRow(), 4, 0, 1, 2);
    capturePanel = new CapturePanel(Capturo1, this);
    // The capture panel takes a third column beside all five rows.
    layout->addWidget(capturePanel, 0, 2, 5, 1, Qt::AlignTop);
    layout->setRowStretch(5, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);

    // The settings windows edit the shared state in place. form2 also gets the running schedule,
    // so its preview starts from the timer state in force.
    form1 = new Form1(state().uploadSettings, state().config, store(), this);
    form1->setWindowFlag(Qt::Window);
    form2 = new Form2(state().timerSettings, state().config, store(), this);
    form2->setSchedule(&state().schedule);
    form2->setWindowFlag(Qt::Window);
    form3 = new Form3(state().camera, this);
    form3->setWindowFlag(Qt::Window);

    // The remote service transfers through its own hidden uploader, so that
    // its cycle never finds the live cycle's control busy.
    remoteUploader = new Tovrasend(this);
    remoteUploader->hide();
    m_remoteTransport = std::make_unique<TovrasendTransport>(
        remoteUploader->core(),
        [control = remoteUploader](bool visible) { control->setVisible(visible); });
    // The remote service shares the station's state and data directory but transfers through
    // m_remoteTransport; form4 only displays it.
    Inet1 = new Inet(this);
    m_remote =
        std::make_unique<RemoteService>(dataDirectory(), state(), *m_remoteTransport, *Inet1);
    form4 = new Form4(*m_remote, this);
    form4->setWindowFlag(Qt::Window);
}

// Lamp, status text, switch and period; the banner row keeps its room while
// hidden, so nothing moves under the mouse when a shot or upload begins.
QWidget* frmCapTest::buildLiveBox()
{
    auto* live = new QGroupBox(this);
    auto* liveLayout = new QGridLayout(live);
    Label1 = new QLabel(live);
    Label1->setFixedSize(24, 24);
    BgrColor::applyBackground(Label1, kGrey);
    Text9 = newTextBox(live, QStringLiteral("ライブ停止中"));
    Text9->setReadOnly(true);
    fitToTexts(Text9, {"ライブ停止中", "ライブ稼動中"});
    BgrColor::applyBackground(Text9, kBlue);
    Command2 = new QPushButton(QStringLiteral("ライブ稼動"), live);
    fitToTexts(Command2, {"ライブ稼動", "ライブ停止"});
    Label16 = new QLabel(live);
    fitToTexts(Label16, {"ファイルアップロ－ド", "アップロ－ド正常終了", "撮影中"});
    QSizePolicy bannerPolicy = Label16->sizePolicy();
    bannerPolicy.setRetainSizeWhenHidden(true);
    Label16->setSizePolicy(bannerPolicy);
    Label16->hide();
    Text12 = newTextBox(live, QStringLiteral("4000"), 80);
    liveLayout->addWidget(Label1, 0, 0);
    liveLayout->addWidget(Text9, 0, 1);
    liveLayout->addWidget(Command2, 0, 2);
    liveLayout->addWidget(new QLabel(QStringLiteral("撮影周期"), live), 1, 0);
    liveLayout->addWidget(Text12, 1, 1);
    liveLayout->addWidget(new QLabel(QStringLiteral("msec"), live), 1, 2);
    liveLayout->addWidget(Label16, 2, 0, 1, 3);
    return live;
}

QWidget* frmCapTest::buildChannelBox()
{
    auto* channel = new QGroupBox(this);
    auto* channelLayout = new QGridLayout(channel);
    // A QButtonGroup is exclusive by default, so only one channel and one reduction can be
    // checked. The indexes 0–1 and 0–3 are the ones GamenSet_Read and GamenSet_Write store.
    auto* channelGroup = new QButtonGroup(this);
    Option1[0] = new QRadioButton(QStringLiteral("インタ－ネット"), channel);
    Option1[1] = new QRadioButton(QStringLiteral("LAN（イントラネット）"), channel);
    for (int i = 0; i < 2; ++i) {
        channelGroup->addButton(Option1[i], i);
        channelLayout->addWidget(Option1[i], 0, i);
    }
    auto* reductionGroup = new QButtonGroup(this);
    const char* const reductions[] = {"等倍", "1/2縮小", "1/4縮小", "1/8縮小"};
    for (int i = 0; i < 4; ++i) {
        Option2[i] = new QRadioButton(QString::fromUtf8(reductions[i]), channel);
        reductionGroup->addButton(Option2[i], i);
        // Two per row: reductions 0 and 1 go in row 1, and 2 and 3 in row 2.
        channelLayout->addWidget(Option2[i], 1 + i / 2, i % 2);
    }
    Check1 = new QCheckBox(QStringLiteral("外部コントロ－ル"), channel);
    channelLayout->addWidget(Check1, 3, 0, 1, 2);
    return channel;
}

// Location and upload target: the text boxes take the window's width.
QWidget* frmCapTest::buildFilesBox()
{
    auto* files = new QGroupBox(this);
    auto* filesLayout = new QGridLayout(files);
    Text1 = newTextBox(files);
    setMinimumCharacters(Text1, 24);
    Command4 = new QPushButton(QStringLiteral("設置場所保存"), files);
    Text2 = newTextBox(files);
    Text3 = newTextBox(files);
    Text4 = newTextBox(files);
    Text5 = newTextBox(files);
    Text16 = newTextBox(files);
    for (QLineEdit* path : {Text2, Text3, Text4})
        setMinimumCharacters(path, kPathCharacters);
    filesLayout->addWidget(new QLabel(QStringLiteral("カメラの設置場所 ="), files), 0, 0);
    filesLayout->addWidget(Text1, 0, 1);
    filesLayout->addWidget(Command4, 0, 2);
    filesLayout->addWidget(new QLabel(QStringLiteral("AVI"), files), 1, 0);
    filesLayout->addWidget(Text2, 1, 1, 1, 2);
    filesLayout->addWidget(new QLabel(QStringLiteral("JPEG"), files), 2, 0);
    filesLayout->addWidget(Text3, 2, 1, 1, 2);
    filesLayout->addWidget(new QLabel(QStringLiteral("WAV"), files), 3, 0);
    filesLayout->addWidget(Text4, 3, 1, 1, 2);
    filesLayout->addWidget(new QLabel(QStringLiteral("ファイル送信先"), files), 4, 0);
    filesLayout->addWidget(Text5, 4, 1, 1, 2);
    filesLayout->addWidget(new QLabel(QStringLiteral("ダイアルアップ"), files), 5, 0);
    filesLayout->addWidget(Text16, 5, 1, 1, 2);
    filesLayout->setColumnStretch(1, 1);
    return files;
}

QWidget* frmCapTest::buildScheduleBox()
{
    auto* schedule = new QGroupBox(this);
    auto* scheduleLayout = new QGridLayout(schedule);
    Text6 = newTextBox(schedule);
    Text7 = newTextBox(schedule);
    Text8 = newTextBox(schedule);
    // Each box is sized to a sample of the widest text it shows.
    fitToTexts(Text6, {"2026/12/31  23:59:59"});
    fitToTexts(Text7, {"__/__/__  __:__"});
    fitToTexts(Text8, {"__/__/__  __:__"});
    Text14 = newTextBox(schedule, QString(), 48);
    Text15 = newTextBox(schedule, QString(), 48);
    Text11 = newTextBox(schedule, QString(), 16);
    Text10 = newTextBox(schedule, QString(), 16);
    Text13 = newTextBox(schedule, QString(), 16);
    rulesLamp = newTextBox(schedule, QString(), 16);
    // rulesLamp starts black; showRulesLamp turns it red while the rules say on.
    BgrColor::applyBackground(rulesLamp, Form2::LampBlack);
    nextSwitchText = newTextBox(schedule);
    fitToTexts(nextSwitchText, {"次回の撮影開始: 12/31 23:59"});
    for (QLineEdit* box : {Text6, Text7, Text8, Text11, Text10, Text13, rulesLamp, nextSwitchText})
        box->setReadOnly(true);
    scheduleLayout->addWidget(new QLabel(QStringLiteral("現在時刻 ="), schedule), 0, 0, 1, 2);
    scheduleLayout->addWidget(Text6, 0, 2, 1, 2);
    scheduleLayout->addWidget(Text11, 1, 0);
    scheduleLayout->addWidget(new QLabel(QStringLiteral("ONタイマ－"), schedule), 1, 1);
    scheduleLayout->addWidget(Text7, 1, 2, 1, 2);
    scheduleLayout->addWidget(Text10, 2, 0);
    scheduleLayout->addWidget(new QLabel(QStringLiteral("OFFタイマ－"), schedule), 2, 1);
    scheduleLayout->addWidget(Text8, 2, 2, 1, 2);
    scheduleLayout->addWidget(Text13, 3, 0);
    scheduleLayout->addWidget(Text14, 3, 2);
    scheduleLayout->addWidget(new QLabel(QStringLiteral("分間隔に"), schedule), 3, 3);
    scheduleLayout->addWidget(Text15, 4, 2);
    scheduleLayout->addWidget(new QLabel(QStringLiteral("分間稼動"), schedule), 4, 3);
    scheduleLayout->addWidget(rulesLamp, 5, 0);
    scheduleLayout->addWidget(new QLabel(QStringLiteral("規則"), schedule), 5, 1);
    scheduleLayout->addWidget(nextSwitchText, 5, 2, 1, 2);
    return schedule;
}

// The live preview and the last shot side by side. The preview sits in a
// view of its own size: the capture control sizes itself (Set Width, Set
// Height, AutoSize) and a large picture must scroll there, not cover the
// window.
QWidget* frmCapTest::buildVideoRow()
{
    auto* row = new QWidget(this);
    auto* preview = new QScrollArea(row);
    preview->setFrameShape(QFrame::NoFrame);
    preview->setWidget(Capturo1);
    // The view is fixed at the size the capture control asks for when the window is built. A
    // larger picture later scrolls inside it.
    preview->setFixedSize(Capturo1->sizeHint());
    Image2 = new QLabel(row);
    Image2->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    Image2->setFixedSize(320, 240);
    // The last shot is scaled into a fixed 320 by 240 frame, whatever its size.
    Image2->setScaledContents(true);
    auto* video = new QHBoxLayout(row);
    video->setContentsMargins(0, 0, 0, 0);
    video->addWidget(preview);
    video->addWidget(Image2);
    video->addStretch();
    return row;
}

void frmCapTest::connectHandlers()
{
    connect(Command1, &QPushButton::clicked, this, &frmCapTest::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmCapTest::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmCapTest::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frmCapTest::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &frmCapTest::Command5_Click);
    // clicked, unlike toggled, fires only on a user's click. Code that sets the box calls
    // Check1_Click itself, as GamenSet_Read and the form4 handler below do.
    connect(Check1, &QCheckBox::clicked, this, &frmCapTest::Check1_Click);
    for (int i = 0; i < 2; ++i)
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    for (int i = 0; i < 4; ++i)
        connect(Option2[i], &QRadioButton::clicked, this, [this, i] { Option2_Click(i); });
    connect(form1, &Form1::closed, this, [this] {
        enableAfterChildWindow();
        showUploadTexts();
    });
    connect(form2, &Form2::closed, this, [this] {
        // -1 makes the next schedule tick compute the next switch again, since the timer settings
        // may have changed. Command3_Click disabled Timer1 while the timer window was open.
        m_nextSwitchKey = -1;
        enableAfterChildWindow();
        Timer1->setEnabled(true);
    });
    connect(form3, &Form3::closed, this, &frmCapTest::enableAfterChildWindow);
    connect(form4, &Form4::closeRequested, this, [this] {
        // Nothing is done once the program ends, while a stop keeps the box disabled, or when
        // external control is already off. Otherwise the box is cleared and handled as a click,
        // which stops the service and hides the remote window.
        if (m_ended || state().ENDFlag || !Check1->isEnabled() || !Check1->isChecked())
            return;
        Check1->setChecked(false);
        Check1_Click();
    });
    connect(m_remote.get(), &RemoteService::stopped, this, &frmCapTest::remoteStopped);
    // The text names work the live station should treat as still under way; it is empty unless the
    // remote service is stopping.
    m_live->setPendingWork(
        [this] { return m_remote->isStopping() ? QStringLiteral("a remote cycle") : QString(); });
    connect(m_live.get(), &LiveStation::ended, this, &frmCapTest::endProgram);
    connect(form2, &Form2::lampsChanged, this,
            [this](quint32 text11, quint32 text10, quint32 text13) {
                BgrColor::applyBackground(Text11, text11);
                BgrColor::applyBackground(Text10, text10);
                BgrColor::applyBackground(Text13, text13);
            });
    connect(capturePanel, &CapturePanel::driverSelected, this, [this] {
        if (!GamenSet_Write())
            showScreenSaveError();
    });
}

// The load step. A failing step is skipped and the load goes on.
void frmCapTest::Form_Load()
{
    // While SettingsLoaded is false, GamenSet_Write saves nothing. The handlers run by the
    // defaults and by GamenSet_Read below therefore cannot write a half-restored screen file.
    state().SettingsLoaded = false;
    capturePanel->EnableDeviceButtons();
    state().ENDFlag = false;
    Label16->hide();

    capturePanel->FillDriverList();
    capturePanel->InitStatusPanel();

    // Defaults are full size and LAN; GamenSet_Read replaces them when the screen file holds valid
    // values.
    Option2[0]->setChecked(true);
    Option1[1]->setChecked(true);
    SelectChannel(1);

    loadTimerSettings();
    loadPointInfo();
    loadUploadSettings();
    form1->Form_Load();
    // Any nonzero Tx_status sets the stop-on-error choice.
    form1->setStopOnError(state().uploadSettings.Tx_status != 0);

    state().IT_select = 1;
    if (windowsShown())
        show();

    // A failed or partial restore only warns. Loading goes on, and SettingsLoaded still becomes
    // true.
    if (!GamenSet_Read())
        StationMessageBox::hook().show(MessageBoxHook::Icon::Warning, QStringLiteral("エラー"),
                                       QStringLiteral("画面情報を取得できませんでした。"));
    state().SettingsLoaded = true;
    EventLog::write(QStringLiteral("station ready, data directory %1").arg(dataDirectory()));
}

void frmCapTest::loadTimerSettings()
{
    m_live->loadTimerSettings();
    showScheduleTexts();
    showScheduleLamps();
}

void frmCapTest::showScheduleTexts()
{
    Text7->setText(state().timerSettings.OnDay + QStringLiteral("  ") +
                   state().timerSettings.OnTime);
    Text8->setText(state().timerSettings.OffDay + QStringLiteral("  ") +
                   state().timerSettings.OffTime);
    Text14->setText(state().timerSettings.LoopTime);
    Text15->setText(state().timerSettings.LoopIntervalTime);
}

void frmCapTest::showScheduleLamps()
{
    for (QLineEdit* lamp : {Text11, Text10, Text13})
        BgrColor::applyBackground(lamp, Form2::LampBlack);
    // The on/off lamps and the repeat lamp exclude each other. If both flags are 1, the repeat
    // check runs second and wins, leaving only Text13 red.
    if (state().timerSettings.OnTimerActive == 1) {
        BgrColor::applyBackground(Text11, Form2::LampRed);
        BgrColor::applyBackground(Text10, Form2::LampRed);
        BgrColor::applyBackground(Text13, Form2::LampBlack);
    }
    if (state().timerSettings.LoopTimeActive == 1) {
        BgrColor::applyBackground(Text13, Form2::LampRed);
        BgrColor::applyBackground(Text11, Form2::LampBlack);
        BgrColor::applyBackground(Text10, Form2::LampBlack);
    }
}

void frmCapTest::loadPointInfo()
{
    m_live->loadPointInfo();
    Text1->setText(state().pointInfo.CAM1_point);
}

void frmCapTest::loadUploadSettings()
{
    m_live->loadUploadSettings();
    showUploadTexts();
}

// The upload settings the window shows; the upload settings window may
// change them at any time.
void frmCapTest::showUploadTexts()
{
    showPath(Text2, state().uploadSettings.CAM1_AVIAddr);
    showPath(Text3, state().uploadSettings.CAM1_jpgAddr);
    showPath(Text4, state().uploadSettings.WAV1_Addr);
    showText(Text5, state().uploadSettings.ftp1_Addr);
    showText(Text16, state().uploadSettings.DialUpName);
}

void frmCapTest::showLive(bool live)
{
    // Live shows a light red lamp and a light yellow status; stopped shows grey and blue. The
    // capture button works only while live is stopped.
    BgrColor::applyBackground(Label1, live ? kLightRed : kGrey);
    BgrColor::applyBackground(Text9, live ? kLightYellow : kBlue);
    Text9->setText(live ? QStringLiteral("ライブ稼動中") : QStringLiteral("ライブ停止中"));
    Command2->setText(live ? QStringLiteral("ライブ停止") : QStringLiteral("ライブ稼動"));
    capturePanel->setCaptureButtonEnabled(!live);
}

void frmCapTest::showPeriod(const QString& period)
{
    Text12->setText(period);
}

void frmCapTest::SelectChannel(int index)
{
    m_live->selectChannel(index);
    // The chosen channel's button is salmon and the other has the button face colour. With
    // IT_select 1 (LAN), Option1[1] is salmon; otherwise Option1[0] is.
    const bool lan = state().IT_select == 1;
    BgrColor::applyBackground(Option1[0], lan ? kButtonFace : kSalmon);
    BgrColor::applyBackground(Option1[1], lan ? kSalmon : kButtonFace);
    if (!GamenSet_Write())
        showScreenSaveError();
}

bool frmCapTest::GamenSet_Read()
{
    ScreenSettings screen;
    if (!store().readScreen(screen))
        return false;
    // A field that cannot be applied makes the result false, yet the fields after it are still
    // applied. A NetworkChoice of 2 or a JpegReduction of 4, for example, keeps the default
    // button.
    bool ok = capturePanel->selectDriver(screen.DriverIndex);
    if (screen.NetworkChoice >= 0 && screen.NetworkChoice < 2) {
        // setChecked does not run the click handler, so the handler is called directly.
        Option1[screen.NetworkChoice]->setChecked(true);
        Option1_Click(screen.NetworkChoice);
    } else {
        ok = false;
    }
    if (screen.JpegReduction >= 0 && screen.JpegReduction < 4) {
        Option2[screen.JpegReduction]->setChecked(true);
        Option2_Click(screen.JpegReduction);
    } else {
        ok = false;
    }
    const bool external = screen.ExternalControl != 0;
    // Only a change runs Check1_Click, which otherwise would start or stop the remote service for
    // nothing.
    if (Check1->isChecked() != external) {
        Check1->setChecked(external);
        Check1_Click();
    }
    return ok;
}

bool frmCapTest::GamenSet_Write()
{
    // Returns true during Form_Load, so writes triggered while restoring neither save nor raise an
    // error box.
    if (!state().SettingsLoaded)
        return true;
    ScreenSettings screen;
    screen.DriverIndex = capturePanel->selectedDriver();
    screen.NetworkChoice = Option1[0]->isChecked() ? 0 : 1;
    // With no reduction button checked, selectedReduction gives -1 and 0 is saved.
    screen.JpegReduction = std::max(selectedReduction(), 0);
    screen.ExternalControl = Check1->isChecked() ? 1 : 0;
    QString error;
    if (!store().writeScreen(screen, &error)) {
        EventLog::warning(QStringLiteral("gamenset.txt not saved: %1").arg(error));
        return false;
    }
    return true;
}

void frmCapTest::showScreenSaveError()
{
    StationMessageBox::hook().show(MessageBoxHook::Icon::Warning, QStringLiteral("エラー"),
                                   QStringLiteral("画面情報を保存できませんでした。"));
}

int frmCapTest::selectedReduction() const
{
    for (int i = 0; i < 4; ++i) {
        if (Option2[i]->isChecked())
            return i;
    }
    return -1;
}

void frmCapTest::Option1_Click(int index)
{
    SelectChannel(index);
}

void frmCapTest::Option2_Click(int)
{
    if (!GamenSet_Write())
        showScreenSaveError();
}

void frmCapTest::Command2_Click()
{
    m_live->toggleLive();
}

void frmCapTest::setButtonsForChildWindow(bool enabled)
{
    capturePanel->setDialogButtonsEnabled(enabled);
    for (QPushButton* button : {Command1, Command2, Command3, Command4, Command5})
        button->setEnabled(enabled);
}

void frmCapTest::Command1_Click()
{
    // Disabling a window also disables its child windows, so the child is enabled again before it
    // is shown.
    setButtonsForChildWindow(false);
    setEnabled(false);
    form1->setEnabled(true);
    form1->show();
}

void frmCapTest::Command3_Click()
{
    setButtonsForChildWindow(false);
    Timer1->setEnabled(false);
    setEnabled(false);
    form2->setEnabled(true);
    // The timer window must reflect the settings in force, so Form_Load comes before show. Timer1
    // stays off until that window's closed().
    form2->Form_Load();
    form2->show();
}

void frmCapTest::Command5_Click()
{
    setButtonsForChildWindow(false);
    setEnabled(false);
    form3->setEnabled(true);
    form3->show();
    // Init_Form runs after show, as the camera window expects.
    form3->Init_Form();
}

void frmCapTest::enableAfterChildWindow()
{
    setButtonsForChildWindow(true);
    capturePanel->EnableDeviceButtons();
    // The buttons just enabled include Command1 and Command5. lockForExternalControl disables them
    // again while external control is on, so it must come after.
    lockForExternalControl();
    setEnabled(true);
}

// While external control is on, the remote service steers the camera and
// needs its channel and upload settings as they are.
void frmCapTest::lockForExternalControl()
{
    const bool checked = Check1->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(Command5), static_cast<QWidget*>(Option1[0]),
                             static_cast<QWidget*>(Option1[1]), static_cast<QWidget*>(Command1)})
        control->setEnabled(!checked);
}

void frmCapTest::Command4_Click()
{
    // Leading blanks are dropped before saving, and the save time is stamped. A failed write is
    // only logged.
    state().pointInfo.CAM1_point = withoutLeadingBlanks(Text1->text());
    state().pointInfo.Shot_Time = SettingsStore::shotTime(QDateTime::currentDateTime());
    QString error;
    if (!store().writePoint(state().pointInfo, PointKey::LocationButton, &error))
        EventLog::warning(QStringLiteral("point.txt not saved: %1").arg(error));
}

void frmCapTest::Check1_Click()
{
    // The controls are locked first, so the channel, upload and camera buttons already match the
    // box while the service starts.
    lockForExternalControl();
    if (Check1->isChecked())
        startRemoteService();
    else
        stopRemoteService();
    m_live->setExternalControl(Check1->isChecked());
    // Timer2 is enabled again only while live is running.
    if (state().LIVE_Running == 1)
        Timer2->setEnabled(true);
    if (!GamenSet_Write())
        showScreenSaveError();
}

void frmCapTest::startRemoteService()
{
    if (windowsShown())
        form4->show();
    // The window is disabled under a wait cursor while the service starts, then enabled again and
    // the cursor popped.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    form4->Init_Form();
    setEnabled(true);
    QApplication::restoreOverrideCursor();
}

// A stop asked for during a service cycle completes after it; until then the
// box cannot be checked again.
void frmCapTest::stopRemoteService()
{
    form4->Close_Form();
    form4->hide();
    if (m_remote->isStopping())
        Check1->setEnabled(false);
}

void frmCapTest::remoteStopped()
{
    // The box can be checked again. If the program was asked to end meanwhile, the live station
    // ends once it is idle.
    Check1->setEnabled(true);
    if (state().ENDFlag)
        m_live->endWhenIdle();
}

void frmCapTest::showScheduleTick(const QDateTime& now)
{
    Text6->setText(SettingsStore::shotTime(now));
    showScheduleTexts();
    showUploadTexts();
    showRulesLamp(now);
}

void frmCapTest::showRulesLamp(const QDateTime& now)
{
    const CombinedSchedule& schedule = state().schedule;
    BgrColor::applyBackground(rulesLamp,
                              schedule.rules().isOn(now) ? Form2::LampRed : Form2::LampBlack);
    const bool live = state().LIVE_Running == 1;
    // One key per minute and live state. At 120 seconds since the epoch the key is 4 when stopped
    // and 5 when live. The next switch is computed again only when the minute turns or live starts
    // or stops; the -1 set by form2's closed handler matches no key from the epoch on.
    const qint64 key = now.toSecsSinceEpoch() / 60 * 2 + (live ? 1 : 0);
    if (key == m_nextSwitchKey)
        return;
    m_nextSwitchKey = key;
    const auto next = schedule.nextSwitch(state().timerSettings, now, live);
    // With no coming switch, the text is cleared.
    if (!next) {
        nextSwitchText->clear();
        return;
    }
    nextSwitchText->setText(
        (next->on ? QStringLiteral("次回の撮影開始: ") : QStringLiteral("次回の撮影停止: ")) +
        next->when.toString(QStringLiteral("MM/dd HH:mm")));
}

void frmCapTest::liveStartedBySchedule()
{
    // Only the minimized bit is cleared; the rest of the window state stays.
    setWindowState(windowState() & ~Qt::WindowMinimized);
}

void frmCapTest::liveRefused(const QString& reason)
{
    StationMessageBox::hook().show(MessageBoxHook::Icon::Warning,
                                   StationMessageBox::applicationTitle(), reason);
}

void frmCapTest::showShooting(bool shooting)
{
    if (shooting)
        showBanner(QStringLiteral("撮影中"));
    else
        hideBanner();
}

// The frame display shows the bitmap the shot works on. While the window is
// hidden nobody sees it, and the picture is not made.
void frmCapTest::showShotFrame(const QByteArray& bitmap, const QString& bitmapPath)
{
    // A window that is not visible skips the decode as well.
    if (!Image2->isVisible())
        return;
    const QImage picture =
        bitmap.isEmpty() ? QImageReader(bitmapPath).read() : BmpWriter::pictureOf(bitmap);
    if (!picture.isNull())
        Image2->setPixmap(QPixmap::fromImage(picture));
}

QString frmCapTest::location() const
{
    return Text1->text();
}

void frmCapTest::showBanner(const QString& caption)
{
    Label16->setText(caption);
    Label16->show();
}

void frmCapTest::showBanner()
{
    Label16->show();
}

void frmCapTest::hideBanner()
{
    Label16->hide();
}

bool frmCapTest::stopOnErrorChecked() const
{
    return form1->stopOnError();
}

void frmCapTest::clearStatusCode()
{
    capturePanel->clearStatusCode();
}

// The program ends when nothing it started is still on its way: an upload
// run ends first, and the remote service publishes "Live Stop" after its
// running cycle.
void frmCapTest::closeEvent(QCloseEvent* event)
{
    // The application's quit closes every window once more: accept it.
    if (m_ended) {
        event->accept();
        return;
    }
    // A running service that is not already stopping is asked to stop. LiveStation::close decides
    // whether the window may close now; an ignored close leaves the end to the ended signal and
    // endProgram.
    if (Check1->isChecked() && m_remote->isRunning() && !m_remote->isStopping())
        form4->Close_Form();
    if (m_live->close())
        event->accept();
    else
        event->ignore();
}

void frmCapTest::endProgram()
{
    // Runs once: a second ended signal does nothing.
    if (m_ended)
        return;
    m_ended = true;
    // The service's window would take the quit's close for a click on its
    // close box; the service has stopped by now.
    form4->hide();
    EventLog::write(QStringLiteral("station ends"));
    emit programEnded();
}

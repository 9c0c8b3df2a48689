/*
 * The upload settings dialog: four tabs of fields over an UploadSettings record and a
 * StationConfig, both held by reference. Form_Load copies the two records into the fields; Save
 * turns the fields back into records with fieldsAsSettings and fieldsAsConfig, replaces the held
 * ones and writes them through the SettingsStore, while Cancel, Esc or closing only hides the
 * window. After hiding, closed() is emitted either way. The connection test builds its records
 * from the same fields, so it tries what is typed without saving it.
 */
#include "station/windows/Form1.h"

#include "base/LeadingBlanks.h"
#include "base/StationMessageBox.h"
#include "station/archive/ArchiveStore.h"
#include "station/check/UploadConnectionTest.h"
#include "station/settings/SettingsRecordFile.h"
#include "station/settings/SettingsStore.h"
#include "station/settings/StationConfig.h"
#include "station/settings/UploadSettings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLabel* label(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

// Used for the FTP password and the dial-up password, the two secret fields.
void hideCharacters(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

// A period or time-out row: leading label, field, trailing unit.
void addUnitRow(QGridLayout* grid, int row, const QString& before, QLineEdit* edit,
                const QString& after, QWidget* parent)
{
    grid->addWidget(label(before, parent), row, 0);
    // Wide enough for seven digits; column 1 takes any spare width.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    grid->addWidget(edit, row, 1);
    grid->setColumnStretch(1, 1);
    grid->addWidget(label(after, parent), row, 2);
}

} // namespace

// Every widget is a child of the dialog, so Qt deletes them with it; the settings, the config and
// the store are held by reference and must outlive the dialog.
Form1::Form1(UploadSettings& settings, StationConfig& config, SettingsStore& store, QWidget* parent)
    : QDialog(parent), Text1(new QLineEdit(this)), Text2(new QLineEdit(this)),
      Text3(new QLineEdit(this)), Text4(new QLineEdit(this)), Text5(new QLineEdit(this)),
      Text6(new QLineEdit(this)),
      Check1(new QCheckBox(QStringLiteral("Proxyサ－バ－を使う"), this)),
      Text11(new QLineEdit(this)), Text7(new QLineEdit(this)), Text10(new QLineEdit(this)),
      Text9(new QLineEdit(this)), Text8(new QLineEdit(this)), Text12(new QLineEdit(this)),
      Check2(new QCheckBox(this)), Check3(new QCheckBox(this)), Check4(new QCheckBox(this)),
      Check5(new QCheckBox(this)), Text13(new QLineEdit(this)), Text14(new QLineEdit(this)),
      Text15(new QLineEdit(this)),
      Check6(new QCheckBox(QStringLiteral("通信エラ－発生時、ライブ停止"), this)),
      TxtExcTimeOut(new QLineEdit(this)),
      TextURL(new QLineEdit(this)), Command1{new QPushButton(QStringLiteral("キャンセル"), this),
                                             new QPushButton(QStringLiteral("設定保存"), this)},
      m_settings(settings), m_config(config), m_store(store)
{
    setWindowTitle(QStringLiteral("Halvex　ver3.12　アップロ－ド設定"));
    // Non-modal: the rest of the station stays usable while the window is open, and its closing is
    // reported through closed() rather than an exec() result.
    setModal(false);
    hideCharacters(Text3);
    hideCharacters(Text15);
    Text12->setReadOnly(true);
    // The JPEG image and the point file are always sent: their boxes show ticked, cannot be
    // changed, and fieldsAsSettings reads neither.
    for (QCheckBox* shown : {Check3, Check5}) {
        shown->setChecked(true);
        shown->setEnabled(false);
    }
    setDesignTexts();
    buildLayout();
    // Index 0 is Cancel and 1 is Save, the numbers Command1_Click tests.
    connect(Command1[0], &QPushButton::clicked, this, [this] { Command1_Click(0); });
    connect(Command1[1], &QPushButton::clicked, this, [this] { Command1_Click(1); });
}

void Form1::setDesignTexts()
{
    // Form_Load overwrites each of these but Text12's, which is read-only and so keeps its text.
    Text5->setText(QStringLiteral("proxy.example.jp"));
    Text6->setText(QStringLiteral("8080"));
    Text11->setText(QStringLiteral("1000"));
    Text7->setText(QStringLiteral("4000"));
    Text4->setText(QStringLiteral("/halvex2"));
    Text10->setText(QStringLiteral("*.avi"));
    Text9->setText(QStringLiteral("*.jpg"));
    Text8->setText(QStringLiteral("*.wav"));
    Text12->setText(QStringLiteral("point.txt"));
    TextURL->setText(QStringLiteral("http://www.example.jp/halvex2/"));
}

void Form1::buildLayout()
{
    auto* ftp = new QGroupBox(QStringLiteral("FTP設定"), this);
    auto* ftpGrid = new QGridLayout(ftp);
    // These captions are ASCII, so fromLatin1 turns them into QStrings unchanged.
    const std::array<std::pair<const char*, QLineEdit*>, 6> ftpRows{{{"FTP", Text1},
                                                                     {"ID", Text2},
                                                                     {"Password", Text3},
                                                                     {"Remote Directry", Text4},
                                                                     {"Proxy", Text5},
                                                                     {"Port", Text6}}};
    int row = 0;
    for (const auto& [caption, edit] : ftpRows) {
        ftpGrid->addWidget(label(QString::fromLatin1(caption), ftp), row, 0);
        ftpGrid->addWidget(edit, row++, 1);
    }
    // The proxy check box sits below the fields, in the field column.
    ftpGrid->addWidget(Check1, row, 1);

    auto* period = new QGroupBox(QStringLiteral("アップロ－ド周期"), this);
    auto* periodGrid = new QGridLayout(period);
    // Text11 is the LAN period (Cycle_Time1) and Text7 the internet one (Cycle_Time2), as
    // Form_Load fills them.
    addUnitRow(periodGrid, 0, QStringLiteral("LAN（イントラネット）："), Text11,
               QStringLiteral("msec 毎に更新"), period);
    addUnitRow(periodGrid, 1, QStringLiteral("インタ－ネット："), Text7,
               QStringLiteral("msec 毎に更新"), period);

    auto* files = new QGroupBox(QStringLiteral("転送するファイル"), this);
    auto* filesGrid = new QGridLayout(files);
    // Each row pairs a send check box with its file pattern: AVI, JPEG, WAV and the fixed point
    // file.
    const std::array<std::pair<QCheckBox*, QLineEdit*>, 4> fileRows{
        {{Check2, Text10}, {Check3, Text9}, {Check4, Text8}, {Check5, Text12}}};
    row = 0;
    for (const auto& [check, edit] : fileRows) {
        filesGrid->addWidget(check, row, 0);
        filesGrid->addWidget(edit, row++, 1);
    }

    auto* dialUp = new QGroupBox(QStringLiteral("ダイアルアップ設定"), this);
    auto* dialUpGrid = new QGridLayout(dialUp);
    dialUpGrid->addWidget(label(QStringLiteral("ダイアルアップ名"), dialUp), 0, 0);
    dialUpGrid->addWidget(Text13, 0, 1);
    dialUpGrid->addWidget(label(QStringLiteral("ダイアルアップユーザー名"), dialUp), 1, 0);
    dialUpGrid->addWidget(Text14, 1, 1);
    dialUpGrid->addWidget(label(QStringLiteral("ダイアルアップパスワード"), dialUp), 2, 0);
    dialUpGrid->addWidget(Text15, 2, 1);
    dialUpGrid->addWidget(Check6, 3, 1);

    auto* remote = new QGroupBox(QStringLiteral("リモートコントロール設定"), this);
    auto* remoteGrid = new QGridLayout(remote);
    addUnitRow(remoteGrid, 0, QStringLiteral("競合禁止タイムアウト："), TxtExcTimeOut,
               QStringLiteral("秒"), remote);
    remoteGrid->addWidget(label(QStringLiteral("URL"), remote), 1, 0);
    remoteGrid->addWidget(TextURL, 1, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1[1]);
    buttons->addWidget(Command1[0]);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(ftp);
    left->addWidget(period);
    auto* right = new QVBoxLayout;
    right->addWidget(files);
    right->addWidget(dialUp);
    right->addWidget(remote);
    columns->addLayout(left);
    columns->addLayout(right);

    auto* uploadPage = new QWidget(this);
    uploadPage->setLayout(columns);
    // The upload page, added first, is the one shown on opening; the other three tabs hold
    // StationConfig's fields.
    tabs = new QTabWidget(this);
    tabs->addTab(uploadPage, QStringLiteral("アップロ－ド"));
    tabs->addTab(buildSecurityPage(), QStringLiteral("セキュリティ"));
    tabs->addTab(buildWatchPage(), QStringLiteral("通知・リモート"));
    tabs->addTab(buildArchivePage(), QStringLiteral("アーカイブ"));

    // The buttons sit below the tabs, outside any page, so one Save covers every page.
    auto* page = new QVBoxLayout(this);
    page->addWidget(tabs);
    page->addLayout(buttons);
}

QWidget* Form1::buildSecurityPage()
{
    auto* securityPage = new QWidget(this);
    auto* tls = new QGroupBox(QStringLiteral("FTPの暗号化"), securityPage);
    auto* tlsGrid = new QGridLayout(tls);
    // ChkTls and ChkInsecure map to ftp_tls and ftp_tls_insecure; TxtCaFile left empty means the
    // system's certificate store, as its placeholder says.
    ChkTls = new QCheckBox(
        QStringLiteral("FTP over TLS で接続する（暗号化できないサーバには送らない）"), tls);
    ChkInsecure =
        new QCheckBox(QStringLiteral("サーバ証明書を確認しない（自己署名の証明書）"), tls);
    TxtCaFile = new QLineEdit(tls);
    TxtCaFile->setPlaceholderText(QStringLiteral("空欄: システムの証明書ストア"));
    tlsGrid->addWidget(ChkTls, 0, 0, 1, 2);
    tlsGrid->addWidget(ChkInsecure, 1, 0, 1, 2);
    tlsGrid->addWidget(label(QStringLiteral("信頼する証明書ファイル"), tls), 2, 0);
    tlsGrid->addWidget(TxtCaFile, 2, 1);
    tlsGrid->setColumnStretch(1, 1);

    auto* publish = new QGroupBox(QStringLiteral("公開"), securityPage);
    auto* publishLayout = new QVBoxLayout(publish);
    ChkRename = new QCheckBox(
        QStringLiteral("一時ファイル名で送ってから名前を変える（見る人に途中の画像を見せない）"),
        publish);
    publishLayout->addWidget(ChkRename);
    ChkCreateDirs =
        new QCheckBox(QStringLiteral("リモートディレクトリがなければサーバに作る"), publish);
    publishLayout->addWidget(ChkCreateDirs);

    auto* connection = new QGroupBox(QStringLiteral("接続"), securityPage);
    auto* connectionLayout = new QVBoxLayout(connection);
    ChkPassive = new QCheckBox(
        QStringLiteral("パッシブモード（ルータやファイアウォールの内側から送る）"), connection);
    connectionLayout->addWidget(ChkPassive);
    CmdTest = new QPushButton(QStringLiteral("接続テスト"), connection);
    TxtTestResult = new QPlainTextEdit(connection);
    TxtTestResult->setReadOnly(true);
    TxtTestResult->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Every step of a whole test and its sentence, without scrolling.
    TxtTestResult->setMinimumHeight(TxtTestResult->fontMetrics().lineSpacing() * 13);
    // Tab stops are set to the width of this step caption plus a blank, so text after a tab starts
    // in the same column on each line.
    TxtTestResult->setTabStopDistance(TxtTestResult->fontMetrics().horizontalAdvance(
        QStringLiteral("書き込み（アクティブモード） ")));
    TxtTestResult->setPlaceholderText(QStringLiteral(
        "入力中の設定でサーバに接続し、ファイルを送って消すまでを試します（最長 15 秒）。"));
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(CmdTest);
    testRow->addStretch();
    connectionLayout->addLayout(testRow);
    connectionLayout->addWidget(TxtTestResult);
    // A click only tests; nothing is saved by it.
    connect(CmdTest, &QPushButton::clicked, this, &Form1::CmdTest_Click);

    auto* layout = new QVBoxLayout(securityPage);
    layout->addWidget(tls);
    layout->addWidget(publish);
    // Stretch factor 1 gives the connection box, and with it the result text, any spare height.
    layout->addWidget(connection, 1);
    return securityPage;
}

QWidget* Form1::buildWatchPage()
{
    auto* watchPage = new QWidget(this);
    auto* alert = new QGroupBox(QStringLiteral("障害の通知"), watchPage);
    auto* alertLayout = new QVBoxLayout(alert);
    TxtAlertCommand = new QLineEdit(alert);
    TxtAlertCommand->setPlaceholderText(QStringLiteral("空欄: 通知しない"));
    auto* alertHelp = label(
        QStringLiteral("カメラ・アップロード・ディスクなどの障害が始まったときと直ったときに、"
                       "このプログラムを実行します（シェルは通しません）。"
                       "出来事は環境変数 HALVEX_EVENT、HALVEX_SINCE、HALVEX_DETAIL で渡します。"),
        alert);
    alertHelp->setWordWrap(true);
    alertLayout->addWidget(label(QStringLiteral("実行するコマンド"), alert));
    alertLayout->addWidget(TxtAlertCommand);
    alertLayout->addWidget(alertHelp);

    auto* idle = new QGroupBox(QStringLiteral("操作がないときのカメラ位置"), watchPage);
    auto* idleGrid = new QGridLayout(idle);
    // One spin box maker for this page; each box is a child of the idle group.
    const auto spin = [idle](int minimum, int maximum) {
        auto* box = new QSpinBox(idle);
        box->setRange(minimum, maximum);
        return box;
    };
    // 0 to 1440 minutes, one whole day; at 0 the box shows its special text, matching
    // idle_view_minutes 0, which never moves the camera back.
    SpnIdleMinutes = spin(0, 1440);
    SpnIdleMinutes->setSpecialValueText(QStringLiteral("戻さない"));
    SpnIdleMinutes->setSuffix(QStringLiteral(" 分"));
    // The ranges match idle_view's steps, -10..10 for pan and tilt and 0..10 for zoom, so any
    // values here form a valid "pan,tilt,zoom".
    SpnIdlePan = spin(-10, 10);
    SpnIdleTilt = spin(-10, 10);
    SpnIdleZoom = spin(0, 10);
    idleGrid->addWidget(label(QStringLiteral("見る人の操作がなくなってから"), idle), 0, 0);
    idleGrid->addWidget(SpnIdleMinutes, 0, 1);
    idleGrid->addWidget(label(QStringLiteral("パン（左右）"), idle), 1, 0);
    idleGrid->addWidget(SpnIdlePan, 1, 1);
    idleGrid->addWidget(label(QStringLiteral("チルト（上下）"), idle), 2, 0);
    idleGrid->addWidget(SpnIdleTilt, 2, 1);
    idleGrid->addWidget(label(QStringLiteral("ズーム"), idle), 3, 0);
    idleGrid->addWidget(SpnIdleZoom, 3, 1);
    idleGrid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(watchPage);
    layout->addWidget(alert);
    layout->addWidget(idle);
    layout->addStretch();
    return watchPage;
}

QWidget* Form1::buildArchivePage()
{
    auto* archivePage = new QWidget(this);
    auto* archive = new QGroupBox(QStringLiteral("日付ごとの保存"), archivePage);
    auto* grid = new QGridLayout(archive);
    const auto spin = [archive](int minimum, int maximum, const QString& suffix) {
        auto* box = new QSpinBox(archive);
        box->setRange(minimum, maximum);
        box->setSuffix(suffix);
        return box;
    };
    // At 0 the special text shows, matching every_minutes 0, which keeps no shots; 1440 is one
    // whole day.
    SpnArchiveEvery = spin(0, 1440, QStringLiteral(" 分ごと"));
    SpnArchiveEvery->setSpecialValueText(QStringLiteral("保存しない"));
    SpnArchiveKeepDays = spin(1, 3650, QStringLiteral(" 日"));
    SpnArchiveThumbWidth = spin(16, 1920, QStringLiteral(" ピクセル"));
    SpnArchiveFps = spin(1, 60, QStringLiteral(" コマ/秒"));
    LblArchiveSpace = label(QString(), archive);
    const std::array<std::pair<const char*, QWidget*>, 5> rows{{
        {"ライブ中の画像を保存する間隔（時計の 0 分から）", SpnArchiveEvery},
        {"保存する日数", SpnArchiveKeepDays},
        {"サムネイルの幅", SpnArchiveThumbWidth},
        {"タイムラプスの速さ", SpnArchiveFps},
        {"このパソコンで使っている容量", LblArchiveSpace},
    }};
    int row = 0;
    for (const auto& [caption, field] : rows) {
        // fromUtf8 because these captions are Japanese bytes in const char*, unlike the ASCII FTP
        // captions read with fromLatin1.
        grid->addWidget(label(QString::fromUtf8(caption), archive), row, 0);
        grid->addWidget(field, row++, 1);
    }
    grid->setColumnStretch(2, 1);
    auto* help =
        label(QStringLiteral("保存した画像とその日のタイムラプスは、インターネットではサーバの"
                             "リモートディレクトリの archive/ に送り、LAN ではデータフォルダの "
                             "archive/ に置きます。古い日は自動で消します。"),
              archive);
    help->setWordWrap(true);
    // The help text spans all three columns, below the last row.
    grid->addWidget(help, row, 0, 1, 3);

    auto* layout = new QVBoxLayout(archivePage);
    layout->addWidget(archive);
    layout->addStretch();
    return archivePage;
}

// The archive grows every day it is kept: the window says how much it takes.
void Form1::showArchiveSpace()
{
    // Form_Load calls this, so the figure is the one measured at the last load; the traditional
    // format counts in 1024s, so 1536 bytes shows as "1.5 KB" with one decimal.
    const qint64 bytes = ArchiveStore(m_store.dataDirectory()).bytesUsed();
    LblArchiveSpace->setText(
        QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat));
}

void Form1::Form_Load()
{
    // Fills every field from the two held records; it must run before the window is shown for the
    // fields to show the current settings rather than their texts from construction.
    const UploadSettings& s = m_settings;
    Text1->setText(s.ftp1_Addr);
    Text2->setText(s.ftp1_id);
    Text3->setText(s.ftp1_pwd);
    Text4->setText(s.Remote1_dir);
    Text5->setText(s.Proxy1_Addr);
    Text6->setText(s.Proxy1_Port);
    Text11->setText(s.Cycle_Time1);
    Text7->setText(s.Cycle_Time2);
    Text10->setText(s.CAM1_AVIAddr);
    Text9->setText(s.CAM1_jpgAddr);
    Text8->setText(s.WAV1_Addr);
    Text13->setText(s.DialUpName);
    Text14->setText(s.DialUpUser);
    Text15->setText(s.DialUpPass);
    TxtExcTimeOut->setText(QString::number(s.ExcTimeOut));
    TextURL->setText(s.OpenURLPass);
    // Proxy1_en counts any nonzero value as on, but AVI_up and WAV_up count only 1.
    Check1->setChecked(s.Proxy1_en != 0);
    Check2->setChecked(s.AVI_up == 1);
    Check4->setChecked(s.WAV_up == 1);
    // From here on the fields come from the config; Check6 is not filled here but by
    // setStopOnError.
    ChkTls->setChecked(m_config.ftpTls);
    ChkInsecure->setChecked(m_config.ftpTlsInsecure);
    TxtCaFile->setText(m_config.ftpCaFile);
    ChkRename->setChecked(m_config.publishByRename);
    ChkPassive->setChecked(m_config.ftpPassive);
    ChkCreateDirs->setChecked(m_config.ftpCreateDirs);
    TxtAlertCommand->setText(m_config.alertCommand);
    SpnIdleMinutes->setValue(m_config.idleViewMinutes);
    // view starts at 0,0,0; parseView's result is not checked, and the spin boxes show whatever
    // view holds after the call.
    StationConfig::View view;
    StationConfig::parseView(m_config.idleView, &view);
    SpnIdlePan->setValue(view.pan);
    SpnIdleTilt->setValue(view.tilt);
    SpnIdleZoom->setValue(view.zoom);
    SpnArchiveEvery->setValue(m_config.archiveEveryMinutes);
    // QSpinBox clamps setValue to its range, so a stored keep_days of 0 shows as 1 and is saved as
    // 1.
    SpnArchiveKeepDays->setValue(m_config.archiveKeepDays);
    SpnArchiveThumbWidth->setValue(m_config.archiveThumbnailWidth);
    SpnArchiveFps->setValue(m_config.archiveTimelapseFps);
    showArchiveSpace();
}

// The state of Check6, the box Tx_status is saved from.
bool Form1::stopOnError() const
{
    return Check6->isChecked();
}

void Form1::setStopOnError(bool stop)
{
    Check6->setChecked(stop);
}

void Form1::Command1_Click(int index)
{
    // Save comes first: if it fails, the window stays open and closed() is not emitted. Cancel
    // hides at once and leaves the held records as they were.
    if (index == 1 && !save())
        return;
    hideAndReport();
}

bool Form1::save()
{
    // Non-integer text or a negative number brings a warning and puts the focus back on the field,
    // before either record is touched.
    const auto timeOut = SettingsRecordFile::toInteger(TxtExcTimeOut->text());
    if (!timeOut || *timeOut < 0) {
        StationMessageBox::hook().show(MessageBoxHook::Icon::Warning, QStringLiteral("エラー"),
                                       QStringLiteral("競合禁止タイムアウトには 0 から 32767 までの"
                                                      "整数（秒）を入力してください。"));
        TxtExcTimeOut->setFocus();
        return false;
    }
    m_settings = fieldsAsSettings();
    m_config = fieldsAsConfig();
    QString error;
    // writeUpload runs first; when it fails, && skips the config write, and error holds the
    // message of whichever write ran last.
    if (m_store.writeUpload(m_settings, &error) && m_config.write(m_store.dataDirectory(), &error))
        return true;
    // The settings are in force for this run; the window stays open so the
    // user can mend the cause and save again.
    StationMessageBox::hook().show(MessageBoxHook::Icon::Warning, QStringLiteral("エラー"),
                                   QStringLiteral("設定を保存できませんでした。\n%1").arg(error));
    return false;
}

UploadSettings Form1::fieldsAsSettings() const
{
    // Starting from a copy of the held record keeps the members that have no field, CAM1_bmpAddr,
    // CAM1_Remote_Addr and WAV1_Remote_Addr.
    UploadSettings s = m_settings;
    // The server, account, directory, proxy, period and file fields go through
    // withoutLeadingBlanks; the dial-up fields and the URL are taken exactly as typed.
    s.ftp1_Addr = withoutLeadingBlanks(Text1->text());
    s.ftp1_id = withoutLeadingBlanks(Text2->text());
    s.ftp1_pwd = withoutLeadingBlanks(Text3->text());
    s.Remote1_dir = withoutLeadingBlanks(Text4->text());
    s.Proxy1_Addr = withoutLeadingBlanks(Text5->text());
    s.Proxy1_Port = withoutLeadingBlanks(Text6->text());
    s.Proxy1_en = Check1->isChecked() ? 1 : 0;
    s.Cycle_Time1 = withoutLeadingBlanks(Text11->text());
    s.Cycle_Time2 = withoutLeadingBlanks(Text7->text());
    s.CAM1_AVIAddr = withoutLeadingBlanks(Text10->text());
    s.CAM1_jpgAddr = withoutLeadingBlanks(Text9->text());
    s.WAV1_Addr = withoutLeadingBlanks(Text8->text());
    s.AVI_up = Check2->isChecked() ? 1 : 0;
    s.WAV_up = Check4->isChecked() ? 1 : 0;
    s.DialUpName = Text13->text();
    s.DialUpUser = Text14->text();
    s.DialUpPass = Text15->text();
    // Tx_status comes from Check6, the stop-live-on-error box.
    s.Tx_status = Check6->isChecked() ? 1 : 0;
    // save has already rejected bad text; for the connection test, which does not check this
    // field, unparsable text keeps the held ExcTimeOut.
    s.ExcTimeOut = SettingsRecordFile::toInteger(TxtExcTimeOut->text()).value_or(s.ExcTimeOut);
    s.OpenURLPass = TextURL->text();
    return s;
}

StationConfig Form1::fieldsAsConfig() const
{
    // Starting from the held config keeps the schedule keys, which have no field in this window.
    StationConfig config = m_config;
    config.ftpTls = ChkTls->isChecked();
    config.ftpTlsInsecure = ChkInsecure->isChecked();
    // The CA file path and the alert command are trimmed at both ends, so blanks alone count as
    // empty: the system store and no alert.
    config.ftpCaFile = TxtCaFile->text().trimmed();
    config.publishByRename = ChkRename->isChecked();
    config.ftpPassive = ChkPassive->isChecked();
    config.ftpCreateDirs = ChkCreateDirs->isChecked();
    config.alertCommand = TxtAlertCommand->text().trimmed();
    config.idleViewMinutes = SpnIdleMinutes->value();
    // The idle steps are joined as "pan,tilt,zoom": pan -3, tilt 2 and zoom 5 give "-3,2,5".
    config.idleView = QStringLiteral("%1,%2,%3")
                          .arg(SpnIdlePan->value())
                          .arg(SpnIdleTilt->value())
                          .arg(SpnIdleZoom->value());
    config.archiveEveryMinutes = SpnArchiveEvery->value();
    config.archiveKeepDays = SpnArchiveKeepDays->value();
    config.archiveThumbnailWidth = SpnArchiveThumbWidth->value();
    config.archiveTimelapseFps = SpnArchiveFps->value();
    return config;
}

// The test waits for the server in the event loop, at most 15 s; the button
// stays off meanwhile so that one test runs at a time.
void Form1::CmdTest_Click()
{
    using Test = UploadConnectionTest;
    CmdTest->setEnabled(false);
    TxtTestResult->setPlainText(QStringLiteral("接続テスト中..."));
    // The test gets the fields as they stand, saved or not, and leaves the held records as they
    // are.
    const Test::Result result = Test(fieldsAsSettings(), fieldsAsConfig()).run();
    // The output is one line per step, a blank line, then on success the result's sentence; on
    // failure a sentence naming the failed step comes before it.
    QStringList lines = Test::stepLines(result, Test::Language::Japanese);
    lines << QString();
    if (result.passed)
        lines << result.japanese;
    else
        lines << QStringLiteral("「%1」で失敗しました。").arg(result.failedStepJapanese)
              << result.japanese;
    TxtTestResult->setPlainText(lines.join(QLatin1Char('\n')));
    CmdTest->setEnabled(true);
}

void Form1::hideAndReport()
{
    // Hidden, not destroyed: the same dialog and its fields remain for the next opening.
    hide();
    emit closed();
}

void Form1::reject()
{
    Command1_Click(0);
}

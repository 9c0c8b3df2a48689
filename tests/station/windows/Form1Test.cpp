/*
 * Drives the upload-settings window Form1 through load, save, cancel, close and its extra pages,
 * then checks what reaches the UploadSettings, the StationConfig and the files under a temporary
 * directory. The fixture builds the form over a SettingsStore rooted in that directory. SetUp
 * calls Form_Load and then show, so every test starts from a visible window filled from the
 * settings. Save is Command1 index 1 and cancel is index 0. A QSignalSpy counts closed emissions,
 * and MessageBoxRecorder captures message boxes so that an error can be asserted without a dialog
 * blocking the run.
 */
#include "station/windows/Form1.h"

#include "station/settings/SettingsRecordFile.h"
#include "station/settings/SettingsStore.h"
#include "station/settings/StationConfig.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SampleSettings.h"
#include "tests/support/ftp/FtpServerProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Any nonzero flag is loaded as checked or not by its own rule: Proxy1_en
// by "nonzero", AVI_up only by 1.
UploadSettings loadedSettings()
{
    // Starts from the shared sample settings and overrides only the flags whose load rules are
    // under test.
    UploadSettings s = SampleSettings::upload();
    s.Proxy1_en = 2;
    s.AVI_up = 2;
    s.WAV_up = 1;
    return s;
}

class Form1Test : public ::testing::Test
{
protected:
    // Loading before showing means the fields already hold the settings when the window appears;
    // tests that reload call Form_Load again themselves.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_form.Form_Load();
        m_form.show();
    }

    // Tests use the absence of this file to prove that a path wrote nothing.
    QString setPath() const { return m_store.filePath(SettingsFileId::Upload); }

    // A file that cannot be opened gives an empty list, so a missing file appears as zero records
    // instead of an error.
    QList<SettingsRecord> savedRecords() const
    {
        QFile file(setPath());
        return file.open(QIODevice::ReadOnly) ? SettingsRecordFile::parse(file.readAll())
                                              : QList<SettingsRecord>();
    }

    // Members are constructed in declaration order. The store needs m_dir's path, and the form is
    // built over m_settings, m_config and m_store, so these must stay declared above m_form.
    QTemporaryDir m_dir;
    SettingsStore m_store{m_dir.path()};
    // The form writes saved values straight into this object; tests compare it with a fresh
    // loadedSettings() to prove nothing changed.
    UploadSettings m_settings = loadedSettings();
    StationConfig m_config;
    Form1 m_form{m_settings, m_config, m_store};
    // The spy is declared after m_form because it needs the form to exist; save, cancel and the
    // close box must each emit closed exactly once.
    QSignalSpy m_closed{&m_form, &Form1::closed};
    MessageBoxRecorder m_boxes;
};

} // namespace

TEST_F(Form1Test, CarriesItsCaptionsAndButtons)
{
    EXPECT_EQ(m_form.windowTitle(), QStringLiteral("Halvex　ver3.12　アップロ－ド設定"));
    EXPECT_EQ(m_form.Command1[1]->text(), QStringLiteral("設定保存"));
    EXPECT_EQ(m_form.Command1[0]->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(m_form.Check1->text(), QStringLiteral("Proxyサ－バ－を使う"));
    EXPECT_EQ(m_form.Check6->text(), QStringLiteral("通信エラ－発生時、ライブ停止"));
    EXPECT_EQ(m_form.Text12->text(), QStringLiteral("point.txt"));
    // Both password fields are masked, and the connection test below also checks that the password
    // is never echoed in its result.
    EXPECT_EQ(m_form.Text3->echoMode(), QLineEdit::Password);
    EXPECT_EQ(m_form.Text15->echoMode(), QLineEdit::Password);
}

TEST_F(Form1Test, LoadFillsEveryFieldFromTheSettings)
{
    // The trailing spaces from the sample settings survive the load unchanged.
    EXPECT_EQ(m_form.Text1->text(), QStringLiteral("ftp.example.jp  "));
    EXPECT_EQ(m_form.Text3->text(), QStringLiteral("abc4xyz"));
    EXPECT_EQ(m_form.Text6->text(), QStringLiteral("8080"));
    EXPECT_EQ(m_form.Text11->text(), QStringLiteral("1000"));
    EXPECT_EQ(m_form.Text7->text(), QStringLiteral("4000"));
    EXPECT_EQ(m_form.Text10->text(), QStringLiteral("/srv/halvex3/capture.avi"));
    EXPECT_EQ(m_form.Text9->text(), QStringLiteral("/srv/halvex3/l*.jpg"));
    EXPECT_EQ(m_form.Text8->text(), QStringLiteral("/srv/halvex3/*.wav"));
    EXPECT_EQ(m_form.Text15->text(), QStringLiteral("dial pw"));
    EXPECT_EQ(m_form.TxtExcTimeOut->text(), QStringLiteral("60"));
    EXPECT_EQ(m_form.TextURL->text(), QStringLiteral("http://www.example.jp/halvex2/"));
    EXPECT_TRUE(m_form.Check1->isChecked()) << "any nonzero Proxy1_en";
    EXPECT_FALSE(m_form.Check2->isChecked()) << "only AVI_up 1 checks the box";
    EXPECT_TRUE(m_form.Check4->isChecked());
    EXPECT_FALSE(m_form.Check6->isChecked()) << "the main window sets it, not the load";
}

// With default settings every path and period field is blank, while the numeric timeout shows "0"
// rather than an empty string.
TEST_F(Form1Test, LoadWithEmptySettingsShowsEmptyFields)
{
    UploadSettings empty;
    Form1 form(empty, m_config, m_store);
    form.Form_Load();
    for (QLineEdit* edit : {form.Text4, form.Text5, form.Text6, form.Text7, form.Text8, form.Text9,
                            form.Text10, form.Text11, form.TextURL})
        EXPECT_TRUE(edit->text().isEmpty()) << edit->text().toStdString();
    // ExcTimeOut is a number, so its default prints as 0.
    EXPECT_EQ(form.TxtExcTimeOut->text(), QStringLiteral("0"));
}

// Save does not trim every field the same way. Text1 and Text3 lose only leading spaces, for
// example "  pw4  " becomes "pw4  ". Text13, Text15 and TextURL are kept exactly as typed.
// Cycle_Time1 loses its leading space. The timeout is parsed with its spaces, so " 120 " gives
// 120.
TEST_F(Form1Test, SaveTakesFieldsOverAsTheTableSays)
{
    m_form.Text1->setText(QStringLiteral("  ftp.new.jp  "));
    m_form.Text3->setText(QStringLiteral("  pw4  "));
    m_form.Text11->setText(QStringLiteral(" 2000"));
    m_form.Text13->setText(QStringLiteral("  my isp"));
    m_form.Text15->setText(QStringLiteral(" dial "));
    m_form.TextURL->setText(QStringLiteral(" http://x/"));
    m_form.Check1->setChecked(false);
    m_form.Check2->setChecked(true);
    m_form.Check6->setChecked(false);
    m_form.TxtExcTimeOut->setText(QStringLiteral(" 120 "));
    m_form.Command1[1]->click();

    // A valid save shows no box, hides the window and emits closed once.
    EXPECT_TRUE(m_boxes.boxes.isEmpty());
    EXPECT_FALSE(m_form.isVisible());
    EXPECT_EQ(m_closed.count(), 1);
    EXPECT_EQ(m_settings.ftp1_Addr, QStringLiteral("ftp.new.jp  "));
    EXPECT_EQ(m_settings.ftp1_pwd, QStringLiteral("pw4  "));
    EXPECT_EQ(m_settings.Cycle_Time1, QStringLiteral("2000"));
    EXPECT_EQ(m_settings.DialUpName, QStringLiteral("  my isp"));
    EXPECT_EQ(m_settings.DialUpPass, QStringLiteral(" dial "));
    EXPECT_EQ(m_settings.OpenURLPass, QStringLiteral(" http://x/"));
    // Unchecked boxes store 0, and a checked Check2 stores 1 even though AVI_up was loaded as 2.
    EXPECT_EQ(m_settings.Proxy1_en, 0);
    EXPECT_EQ(m_settings.AVI_up, 1);
    // Check6 maps to Tx_status, which the load leaves unchecked, so saving writes 0 here.
    EXPECT_EQ(m_settings.Tx_status, 0);
    EXPECT_EQ(m_settings.ExcTimeOut, 120);

    // The file holds 23 records. Record 20 is written unquoted, and records not shown in the
    // window (1, 6, 14, 5) keep their sample values, including one that contains a quote
    // character.
    const auto records = savedRecords();
    ASSERT_EQ(records.size(), 23);
    EXPECT_EQ(records[20].value, QStringLiteral("0"));
    EXPECT_FALSE(records[20].quoted);
    EXPECT_EQ(records[1].value, QStringLiteral("/srv/halvex3/live.bmp"));
    EXPECT_EQ(records[6].value, QStringLiteral("image.example.jp"));
    EXPECT_EQ(records[14].value, QStringLiteral("sound.example.jp"));
    EXPECT_EQ(records[5].value, QStringLiteral("^e\""));

    // Reading the file back trims the trailing and surrounding spaces that the save kept in
    // memory, so the stored and in-memory values differ.
    UploadSettings reloaded;
    m_store.readUpload(reloaded);
    EXPECT_EQ(reloaded.ftp1_pwd, QStringLiteral("pw4"));
    EXPECT_EQ(reloaded.DialUpPass, QStringLiteral("dial"));
}

// Cancel only hides the window. It does not reload the fields, so the edit is still there when the
// window is shown again, and neither the settings nor the file change.
TEST_F(Form1Test, CancelChangesNothingAndKeepsTheEdits)
{
    m_form.Text1->setText(QStringLiteral("edited"));
    m_form.Command1[0]->click();
    EXPECT_FALSE(m_form.isVisible());
    EXPECT_EQ(m_closed.count(), 1);
    EXPECT_EQ(m_settings, loadedSettings());
    EXPECT_FALSE(QFile::exists(setPath()));
    m_form.show();
    EXPECT_EQ(m_form.Text1->text(), QStringLiteral("edited"));
}

// close() returns true, so the close event is accepted, but it behaves as cancel: the window is
// hidden, settings are untouched and edits are kept.
TEST_F(Form1Test, CloseBoxCancelsAndOnlyHides)
{
    m_form.Text1->setText(QStringLiteral("edited"));
    EXPECT_TRUE(m_form.close());
    EXPECT_FALSE(m_form.isVisible());
    EXPECT_EQ(m_closed.count(), 1);
    EXPECT_EQ(m_settings, loadedSettings());
    EXPECT_EQ(m_form.Text1->text(), QStringLiteral("edited"));
}

// Rejected inputs are empty, blank, letters, negative, one past the limit, a decimal, and a letter
// O in place of a zero. Each must give exactly one warning box that mentions 32767, with no field
// taken and no file written.
TEST_F(Form1Test, TimeOutMustBeAWholeNumberUpTo32767)
{
    const char* rejected[] = {"", "  ", "abc", "-1", "32768", "1.5", "6O"};
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        // The box list is cleared each round because the assertion below expects exactly one box
        // per attempt.
        m_boxes.boxes.clear();
        m_form.TxtExcTimeOut->setText(QString::fromLatin1(text));
        // This marker would reach ftp1_Addr if a rejected save still copied the fields, and the
        // settings comparison below would then fail.
        m_form.Text1->setText(QStringLiteral("not taken"));
        m_form.Command1_Click(1);
        ASSERT_EQ(m_boxes.boxes.size(), 1);
        EXPECT_EQ(m_boxes.boxes[0].caption, QStringLiteral("エラー"));
        EXPECT_EQ(m_boxes.boxes[0].icon, MessageBoxHook::Icon::Warning);
        EXPECT_TRUE(m_boxes.boxes[0].text.contains(QStringLiteral("32767")));
        EXPECT_TRUE(m_form.isVisible());
        EXPECT_EQ(m_closed.count(), 0);
        EXPECT_EQ(m_settings, loadedSettings());
        EXPECT_FALSE(QFile::exists(setPath()));
    }
    // Both ends of the range are accepted. The expected value is parsed with toShort, matching a
    // 16-bit field.
    for (const char* text : {"0", "32767"}) {
        m_form.TxtExcTimeOut->setText(QString::fromLatin1(text));
        m_form.Command1_Click(1);
        EXPECT_EQ(m_settings.ExcTimeOut, QString::fromLatin1(text).toShort());
    }
}

// The store points at a directory that does not exist, so writing set.txt fails. The window
// reports the failure and stays open without emitting closed.
TEST_F(Form1Test, FailedSaveIsReportedAndTheWindowStaysOpen)
{
    SettingsStore missing(m_dir.filePath(QStringLiteral("no/such/dir")));
    Form1 form(m_settings, m_config, missing);
    QSignalSpy closed(&form, &Form1::closed);
    form.Form_Load();
    form.show();
    form.Text2->setText(QStringLiteral("newid"));
    form.Command1_Click(1);
    ASSERT_EQ(m_boxes.boxes.size(), 1);
    EXPECT_EQ(m_boxes.boxes[0].caption, QStringLiteral("エラー"));
    EXPECT_TRUE(m_boxes.boxes[0].text.contains(QStringLiteral("set.txt")));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(closed.count(), 0);
    // The fields were already copied into the settings before the write failed, and the failure
    // does not roll them back.
    EXPECT_EQ(m_settings.ftp1_id, QStringLiteral("newid"));
}

// The security page edits halvex3.conf beside set.txt; cancel leaves both.
TEST_F(Form1Test, SecurityPageSavesHalvex3Conf)
{
    // Defaults from an unwritten StationConfig: TLS off; rename, passive and directory creation
    // on.
    EXPECT_FALSE(m_form.ChkTls->isChecked());
    EXPECT_TRUE(m_form.ChkRename->isChecked()) << "publish by rename is on by default";
    EXPECT_TRUE(m_form.ChkPassive->isChecked()) << "passive mode is on by default";
    EXPECT_TRUE(m_form.ChkCreateDirs->isChecked());
    m_form.ChkTls->setChecked(true);
    m_form.TxtCaFile->setText(QStringLiteral(" /etc/halvex3/ca.pem "));
    // Cancel leaves halvex3.conf unwritten, so reading it back gives a default StationConfig.
    m_form.Command1_Click(0);
    EXPECT_EQ(StationConfig::read(m_dir.path()), StationConfig());

    // Reloading from m_config clears the unsaved TLS tick, which shows that cancel did not touch
    // the in-memory config either.
    m_form.Form_Load();
    EXPECT_FALSE(m_form.ChkTls->isChecked());
    m_form.ChkTls->setChecked(true);
    m_form.ChkRename->setChecked(false);
    m_form.TxtCaFile->setText(QStringLiteral(" /etc/halvex3/ca.pem "));
    m_form.ChkPassive->setChecked(false);
    m_form.ChkCreateDirs->setChecked(false);
    m_form.Command1_Click(1);
    StationConfig expected;
    expected.ftpTls = true;
    expected.publishByRename = false;
    expected.ftpPassive = false;
    expected.ftpCreateDirs = false;
    // The CA file path is trimmed at both ends before it is stored.
    expected.ftpCaFile = QStringLiteral("/etc/halvex3/ca.pem");
    // Save updates both the in-memory config shared with the caller and the file on disk.
    EXPECT_EQ(m_config, expected);
    EXPECT_EQ(StationConfig::read(m_dir.path()), expected);
}

// The alert command and the idle view go to halvex3.conf; a file with an
// idle view the window cannot show keeps the fields in range.
TEST_F(Form1Test, WatchPageSavesTheAlertAndTheIdleView)
{
    // idleView is stored as "pan,tilt,zoom" text, and the load splits it into three spin boxes,
    // for example "-4,3,2" gives pan -4, tilt 3 and zoom 2.
    m_config.alertCommand = QStringLiteral("/usr/local/bin/tell-owner --quiet");
    m_config.idleViewMinutes = 15;
    m_config.idleView = QStringLiteral("-4,3,2");
    m_form.Form_Load();
    EXPECT_EQ(m_form.TxtAlertCommand->text(), m_config.alertCommand);
    EXPECT_EQ(m_form.SpnIdleMinutes->value(), 15);
    EXPECT_EQ(m_form.SpnIdlePan->value(), -4);
    EXPECT_EQ(m_form.SpnIdleTilt->value(), 3);
    EXPECT_EQ(m_form.SpnIdleZoom->value(), 2);

    m_form.TxtAlertCommand->setText(QStringLiteral("  curl -fsS https://hooks.example/x "));
    m_form.SpnIdleMinutes->setValue(0);
    m_form.SpnIdlePan->setValue(10);
    // The zoom box clamps 11 to 10, so the saved view is "10,3,10": pan 10, tilt kept at 3, zoom
    // at the box's limit.
    m_form.SpnIdleZoom->setValue(11);
    m_form.Command1_Click(1);
    const StationConfig saved = StationConfig::read(m_dir.path());
    // The alert command is trimmed at both ends before it is stored.
    EXPECT_EQ(saved.alertCommand, QStringLiteral("curl -fsS https://hooks.example/x"));
    EXPECT_EQ(saved.idleViewMinutes, 0);
    EXPECT_EQ(saved.idleView, QStringLiteral("10,3,10"));
}

// The archive's keys, and the space the archive takes on this computer.
TEST_F(Form1Test, ArchivePageSavesItsKeysAndShowsTheSpaceTaken)
{
    // Writes a 3 × 1024 × 1024 byte file in a dated subfolder of archive so the space label can be
    // checked; it reads "3.0 MB", so a megabyte here is 1024 × 1024 bytes.
    QDir(m_dir.path()).mkpath(QStringLiteral("archive/2026-12-13"));
    QFile shot(m_dir.filePath(QStringLiteral("archive/2026-12-13/0700.jpg")));
    ASSERT_TRUE(shot.open(QIODevice::WriteOnly));
    shot.write(QByteArray(3 * 1024 * 1024, 'x'));
    shot.close();
    m_form.Form_Load();
    EXPECT_EQ(m_form.SpnArchiveEvery->value(), 0);
    // An interval of 0 is shown with its special-value text rather than the number.
    EXPECT_EQ(m_form.SpnArchiveEvery->text(), QStringLiteral("保存しない"));
    EXPECT_EQ(m_form.SpnArchiveKeepDays->value(), 14);
    EXPECT_TRUE(m_form.LblArchiveSpace->text().startsWith(QStringLiteral("3.0 MB")))
        << m_form.LblArchiveSpace->text().toStdString();

    // All four archive keys are written to halvex3.conf on save.
    m_form.SpnArchiveEvery->setValue(10);
    m_form.SpnArchiveKeepDays->setValue(30);
    m_form.SpnArchiveThumbWidth->setValue(200);
    m_form.SpnArchiveFps->setValue(24);
    m_form.Command1_Click(1);
    const StationConfig saved = StationConfig::read(m_dir.path());
    EXPECT_EQ(saved.archiveEveryMinutes, 10);
    EXPECT_EQ(saved.archiveKeepDays, 30);
    EXPECT_EQ(saved.archiveThumbnailWidth, 200);
    EXPECT_EQ(saved.archiveTimelapseFps, 24);
}

// "接続テスト" tries the server as the fields stand, unsaved: each step with
// its time, then what to fix, never the password.
TEST_F(Form1Test, ConnectionTestNamesTheFailingStepOfTheFieldsAsTyped)
{
    // Starts a local FTP server process with one user and password, serving a temporary root, and
    // points the fields at it. The connection test uses the fields as typed, not the saved
    // settings.
    QTemporaryDir root;
    FtpServerProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("pyftpd_launcher.py"),
                             {QStringLiteral("--root"), root.path(), QStringLiteral("--user"),
                              QStringLiteral("cam:s3cret-pw")}))
        << server.error().toStdString();
    m_form.Text1->setText(QStringLiteral("127.0.0.1:%1:5").arg(server.port()));
    m_form.Text2->setText(QStringLiteral("cam"));
    m_form.Text3->setText(QStringLiteral("s3cret-pw"));
    m_form.Text4->setText(QStringLiteral("/halvex2/new"));
    m_form.tabs->setCurrentIndex(1);

    // With directory creation off, the missing remote directory makes the run fail; the result
    // names the failing step with its time in milliseconds and the cause, and the button is
    // enabled again afterwards.
    m_form.ChkCreateDirs->setChecked(false);
    m_form.CmdTest->click();
    QString shown = m_form.TxtTestResult->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("ミリ秒"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("で失敗しました。"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("リモートディレクトリがサーバーにありません。")))
        << shown.toStdString();
    EXPECT_TRUE(m_form.CmdTest->isEnabled());

    // With directory creation on, the same run succeeds, creates the remote path under the server
    // root and leaves no file behind in it.
    m_form.ChkCreateDirs->setChecked(true);
    m_form.CmdTest->click();
    shown = m_form.TxtTestResult->toPlainText();
    EXPECT_FALSE(shown.contains(QStringLiteral("で失敗しました。"))) << shown.toStdString();
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("halvex2/new"))).isDir());
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("halvex2/new"))).entryList(QDir::Files),
              QStringList());
    EXPECT_FALSE(shown.contains(QStringLiteral("s3cret-pw")));
    // A screenshot of the window is saved into the build directory.
    m_form.grab().save(QStringLiteral(HALVEX_BINARY_DIR "/form1-connection-test.png"));

    // The connection test writes neither set.txt nor halvex3.conf.
    EXPECT_FALSE(QFile::exists(setPath())) << "the test saves nothing";
    EXPECT_EQ(StationConfig::read(m_dir.path()), StationConfig());
}

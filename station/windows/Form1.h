#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <array>

class SettingsStore;
class QPlainTextEdit;
class QTabWidget;
struct StationConfig;
struct UploadSettings;

// The upload settings window: edits the main window's UploadSettings and
// saves them to set.txt; its second page edits the connection's security,
// kept in halvex3.conf. It is hidden, never destroyed, when it closes, so
// its fields keep their texts for the next opening.
class Form1 : public QDialog
{
    Q_OBJECT

public:
    Form1(UploadSettings& settings, StationConfig& config, SettingsStore& store,
          QWidget* parent = nullptr);

    // Fills every field from the settings; the main window calls it once at
    // start-up, after the settings files have been read.
    void Form_Load();
    // The stop-on-error box, which the main window sets from Tx_status at
    // start-up and reads after every failed transfer.
    bool stopOnError() const;
    void setStopOnError(bool stop);
    // Index 1 saves, index 0 cancels; both hide the window.
    void Command1_Click(int index);

    // FTP
    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QLineEdit* Text4;
    QLineEdit* Text5;
    QLineEdit* Text6;
    QCheckBox* Check1;
    // Upload periods
    QLineEdit* Text11;
    QLineEdit* Text7;
    // Files to send; Check3 (JPEG), Text12 ("point.txt") and Check5 only show
    // that those two files always go, and are neither loaded nor saved.
    QLineEdit* Text10;
    QLineEdit* Text9;
    QLineEdit* Text8;
    QLineEdit* Text12;
    QCheckBox* Check2;
    QCheckBox* Check3;
    QCheckBox* Check4;
    QCheckBox* Check5;
    // Dial-up
    QLineEdit* Text13;
    QLineEdit* Text14;
    QLineEdit* Text15;
    QCheckBox* Check6;
    // Remote control
    QLineEdit* TxtExcTimeOut;
    QLineEdit* TextURL;
    // Security (halvex3.conf)
    QTabWidget* tabs = nullptr;
    QCheckBox* ChkTls = nullptr;
    QCheckBox* ChkInsecure = nullptr;
    QLineEdit* TxtCaFile = nullptr;
    QCheckBox* ChkRename = nullptr;
    QCheckBox* ChkPassive = nullptr;
    QCheckBox* ChkCreateDirs = nullptr;
    // "接続テスト": tries the server as the fields stand, unsaved, and shows
    // each step with the first failure and what to fix.
    QPushButton* CmdTest = nullptr;
    QPlainTextEdit* TxtTestResult = nullptr;
    // Alerts and the camera's idle view (halvex3.conf)
    QLineEdit* TxtAlertCommand = nullptr;
    QSpinBox* SpnIdleMinutes = nullptr;
    QSpinBox* SpnIdlePan = nullptr;
    QSpinBox* SpnIdleTilt = nullptr;
    QSpinBox* SpnIdleZoom = nullptr;
    // The dated archive (halvex3.conf)
    QSpinBox* SpnArchiveEvery = nullptr;
    QSpinBox* SpnArchiveKeepDays = nullptr;
    QSpinBox* SpnArchiveThumbWidth = nullptr;
    QSpinBox* SpnArchiveFps = nullptr;
    QLabel* LblArchiveSpace = nullptr;

    std::array<QPushButton*, 2> Command1;

signals:
    // The window was hidden by one of its buttons or its close box; the main
    // window enables its buttons and itself again.
    void closed();

public slots:
    // Escape and the close box cancel, as the cancel button does.
    void reject() override;

private:
    void buildLayout();
    QWidget* buildSecurityPage();
    QWidget* buildWatchPage();
    QWidget* buildArchivePage();
    void showArchiveSpace();
    void setDesignTexts();
    bool save();
    // The settings as the fields show them, saved or not.
    UploadSettings fieldsAsSettings() const;
    StationConfig fieldsAsConfig() const;
    void CmdTest_Click();
    void hideAndReport();

    UploadSettings& m_settings;
    StationConfig& m_config;
    SettingsStore& m_store;
};

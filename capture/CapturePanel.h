#pragma once

#include <QWidget>
#include <functional>

class Capturo;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The capture device panel of the main window: driver choice, the control's
// options, the driver's dialogs, the video window's size, saving a capture
// or a frame, and the control's status reports. Everything goes through the
// Capturo control the main window hosts.
class CapturePanel : public QWidget
{
    Q_OBJECT

public:
    // Asks for a file name to save to; an empty result means cancelled.
    // Tests replace it so that no dialog blocks.
    using SaveDialog =
        std::function<QString(QWidget* owner, const QString& title, const QString& filter,
                              const QString& defaultSuffix, const QString& directory)>;
    static SaveDialog setSaveDialog(SaveDialog dialog);
    // "AVI files (*.avi)|*.avi" -> "AVI files (*.avi)": the classic
    // description|pattern pairs as a Qt name filter.
    static QString nameFilter(const QString& classicFilter);

    explicit CapturePanel(Capturo* capture, QWidget* parent = nullptr);

    // Start-up: dialog buttons by what the driver offers.
    void EnableDeviceButtons();
    // Start-up: the driver list, or "<none>" with a message when there is no driver.
    void FillDriverList();
    // Start-up: the status panel, the video window's size and the option boxes.
    void InitStatusPanel();

    // What the main window changes on the panel: the capture button while
    // live, the dialog buttons while another window is open, the status code
    // before an upload, and the driver it restores at start-up.
    void setCaptureButtonEnabled(bool enabled);
    void setDialogButtonsEnabled(bool enabled);
    void clearStatusCode();
    // Selects and connects the driver of the list at `index`; false when the
    // list has no such entry.
    bool selectDriver(int index);
    int selectedDriver() const;

    // Handlers, also called by the main window when it restores a selection.
    void cbDriver_Click();
    void chkAudio_Click();
    void chkAutoSize_Click();
    void chkCenter_Click();
    void chkStretch_Click();
    void chkPreview_Click();
    void chkPreRoll_Click();
    void chkUserConfirm_Click();
    void chkFrameCallback_Click();
    void cmdSourceDlg_Click();
    void cmdFormatDlg_Click();
    void cmdDisplayDlg_Click();
    void cmdCompDlg_Click();
    void cmdAudioDlg_Click();
    void cmdCapture_Click();
    void cmdSaveAs_Click();
    void cmdSaveDIB_Click();
    void cmdWidth_Click();
    void cmdHeight_Click();

    void Capturo1_StatusEvent(int code, const QString& text);
    void Capturo1_ErrorEvent(int code, const QString& text);
    void Capturo1_YieldEvent();
    void Capturo1_PreRollEvent();

    QComboBox* cbDriver;
    QCheckBox* chkAudio;
    QCheckBox* chkAutoSize;
    QCheckBox* chkCenter;
    QCheckBox* chkStretch;
    QCheckBox* chkPreview;
    QCheckBox* chkPreRoll;
    QCheckBox* chkUserConfirm;
    QCheckBox* chkFrameCallback;
    QPushButton* cmdSourceDlg;
    QPushButton* cmdFormatDlg;
    QPushButton* cmdDisplayDlg;
    QPushButton* cmdCompDlg;
    QPushButton* cmdAudioDlg;
    QPushButton* cmdCapture;
    QPushButton* cmdSaveAs;
    QPushButton* cmdSaveDIB;
    QLineEdit* txtWidth;
    QPushButton* cmdWidth;
    QLineEdit* txtHeight;
    QPushButton* cmdHeight;
    QFrame* picStatus;
    QLabel* lblStatusCode;
    QLabel* lblStatusString;

signals:
    // The user (or a restored setting) chose a driver; the main window saves
    // its screen settings.
    void driverSelected(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void connectControls();
    void showStatusText(const QString& text);
    void fitStatusText();
    static QString askSavePath(QWidget* owner, const QString& title, const QString& classicFilter,
                               const QString& defaultSuffix);

    Capturo* m_capture;
    bool m_yielding = false;
    // The status text in full; the label shows what fits.
    QString m_statusText;
};

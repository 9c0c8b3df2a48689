#pragma once

#include "camera/CamLink.h"

#include <QDialog>
#include <cstdint>
#include <functional>

class CamLinkView;
class OnOffSwitch;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QToolButton;
class RangeBar;
struct CameraState;

// The manual camera panel: the operator aims and adjusts the camera by hand.
// Every action that changes the camera is one VISCA transaction on the
// panel's own link; the panel keeps the station's shared CameraState up to
// date. It is hidden, never destroyed, when it closes, so its lists and
// values stay for the next opening and its load steps run once.
class Form3 : public QDialog
{
    Q_OBJECT

public:
    explicit Form3(CameraState& camera, QWidget* parent = nullptr);
    ~Form3() override;

    // Called by the main window right after it has shown the panel.
    void Init_Form();

    bool CamInfo_Read();
    void Wait_Mode(const QString& mode);
    void SetPanel_PanTilt(const QString& pan, const QString& tilt);
    void SetPanel_Zoom(const QString& zoom);
    void SetPanel_AE(const QString& mode);
    void SetPanel_Power(const QString& state);
    void Update_PanPos();
    void Update_TiltPos();
    void Update_ZoomPos();
    void Update_BrightCtrl();
    void Update_PowerSw();
    bool Send_Bright(const QString& direction);

    // Handlers, public so that tests can drive them as a click would.
    void Combo1_Click();
    void Combo4_Click();
    void Combo3_Click();
    void HScroll2_Change();
    void VScroll1_Change();
    void HScroll1_Change();
    void HScroll2_Scroll();
    void VScroll1_Scroll();
    void HScroll1_Scroll();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();
    void Command10_Click();
    void Check1_Click();
    void Command11_Click();
    void Command12_Click();
    void OnOffSw_StateChanged();
    void CmdHome_Click();
    void CmdReset_Click();
    void CmdCamInfo_Click();
    void CmdEnd_Click();

    CamLink& link() { return m_link; }

    // Controls.
    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label11 = nullptr;
    QComboBox* Combo4 = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* Combo3 = nullptr;
    QLabel* Label2 = nullptr;
    QScrollBar* HScroll2 = nullptr;
    QLabel* Label9 = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label4 = nullptr;
    QScrollBar* HScroll1 = nullptr;
    QLabel* Label16 = nullptr;
    QToolButton* Command6 = nullptr;
    QToolButton* Command5 = nullptr;
    QToolButton* Command7 = nullptr;
    QToolButton* Command8 = nullptr;
    QToolButton* Command10 = nullptr;
    QToolButton* Command9 = nullptr;
    QLabel* Label22 = nullptr;
    QCheckBox* Check1 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* Label20 = nullptr;
    RangeBar* BrightBar = nullptr;
    QToolButton* Command11 = nullptr;
    QToolButton* Command12 = nullptr;
    QLabel* Label12 = nullptr;
    OnOffSwitch* OnOffSw = nullptr;
    QPushButton* CmdHome = nullptr;
    QPushButton* CmdReset = nullptr;
    QPushButton* CmdCamInfo = nullptr;
    QPushButton* CmdEnd = nullptr;
    QLineEdit* TxtLastSndDat = nullptr;
    CamLinkView* linkView = nullptr;

signals:
    // The panel was hidden by 閉じる or its close box; the main window takes
    // control back.
    void closed();

public slots:
    // The close box and Escape close the panel as 閉じる does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    void connectHandlers();
    void Form_Load();
    void alignWithCameraState();
    bool readCameraIntoPanel();
    void resetControlsQuietly();
    // Puts "8", the address and the body into the send box and runs one
    // transaction with the panel waiting; the status tells the outcome.
    bool runCommand(const QString& body);
    // Runs whatever the send box holds.
    bool runSendBox();
    void reportCamInfo(bool ok);
    void setStatus(const QString& text);
    QString panTiltCommand() const;
    // A bar change: busy flag, bar disabled, displays, the command unless
    // events are off, the previous value back on failure.
    void barChanged(QScrollBar* bar, bool& busy, std::int16_t& previous, void (Form3::*update)(),
                    const std::function<QString()>& command);
    void stepBar(QScrollBar* bar, std::int16_t& previous, int delta);

    CameraState& m_camera;
    CamLink m_link;
    bool m_loaded = false;
    bool m_waiting = false;

    bool Event_Enable = false;
    std::int16_t Prev_Zoom = 0;
    std::int16_t Prev_Pan = 0;
    std::int16_t Prev_Tilt = 0;
    bool Prev_AE = false;
    bool Prev_Power = false;
    bool Busy_Zoom = false;
    bool Busy_Pan = false;
    bool Busy_Tilt = false;
    bool Busy_AE = false;
    bool Busy_Power = false;
};

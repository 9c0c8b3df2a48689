#pragma once

#include "camera/CameraPanel.h"
#include "station/windows/CameraControls.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;
struct CameraState;

// The manual camera panel's window: the operator aims and adjusts the camera
// by hand. It binds its controls to a CameraPanel, which does what each one
// means and keeps the station's shared CameraState up to date; the window
// draws what the panel shows. It is hidden, never destroyed, when it closes,
// so its lists and values stay for the next opening and its load steps run
// once.
class Form3 : public QDialog, public CameraControls
{
    Q_OBJECT

public:
    explicit Form3(CameraState& camera, QWidget* parent = nullptr);
    ~Form3() override;

    // Called by the main window right after it has shown the panel.
    void Init_Form();

    bool CamInfo_Read();
    void Wait_Mode(const QString& mode);
    // "UP" or "DOWN", any case.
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

    CameraPanel& panel() { return m_panel; }
    CamLink& link() { return m_panel.link(); }

    // Controls beside the shared ones.
    QLabel* Label5 = nullptr;
    QLabel* Label4 = nullptr;
    QToolButton* Command6 = nullptr;
    QToolButton* Command5 = nullptr;
    QToolButton* Command7 = nullptr;
    QToolButton* Command8 = nullptr;
    QToolButton* Command10 = nullptr;
    QToolButton* Command9 = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* Label20 = nullptr;
    QToolButton* Command11 = nullptr;
    QToolButton* Command12 = nullptr;
    QPushButton* CmdHome = nullptr;
    QPushButton* CmdReset = nullptr;
    QPushButton* CmdCamInfo = nullptr;
    QPushButton* CmdEnd = nullptr;
    QLineEdit* TxtLastSndDat = nullptr;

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
    void orderTabs();
    void connectHandlers();
    void showDisplay();
    void showWaiting(bool waiting);

    CameraPanel m_panel;
    bool m_loaded = false;
    bool m_waitCursor = false;
};

#pragma once

#include <QDialog>

class CamLinkView;
class OnOffSwitch;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollBar;
class RangeBar;
class RemoteService;

// The remote service's window: it shows what the service does with the
// camera for the visitors of the web site. Nothing on it is operated by
// hand; the main window's external control box starts and stops the
// service, and closing this window clears that box.
class Form4 : public QDialog
{
    Q_OBJECT

public:
    explicit Form4(RemoteService& service, QWidget* parent = nullptr);

    void Init_Form();
    void Close_Form();

    RemoteService& service() { return m_service; }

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
    QScrollBar* HScroll1 = nullptr;
    QLabel* Label16 = nullptr;
    QLabel* Label22 = nullptr;
    QCheckBox* Check1 = nullptr;
    QLabel* Label18 = nullptr;
    RangeBar* BrightBar = nullptr;
    QLabel* Label12 = nullptr;
    OnOffSwitch* OnOffSw = nullptr;
    CamLinkView* linkView = nullptr;
    QLabel* LblStatus = nullptr;
    QLineEdit* TxtCmdTime = nullptr;
    QLineEdit* TxtOldTime = nullptr;
    QLineEdit* TxtDiffTime = nullptr;

signals:
    // The close box was used: the main window clears its external control.
    void closeRequested();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildCameraBox();
    QWidget* buildPanTiltBox();
    QWidget* buildZoomBox();
    QWidget* buildExposureBox();
    QWidget* buildTimesBox();
    void showDisplay();

    RemoteService& m_service;
    bool m_loaded = false;
};

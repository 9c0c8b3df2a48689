#pragma once

#include "station/windows/CameraControls.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class RemoteService;

// The remote service's window: it shows what the service does with the
// camera for the visitors of the web site. Nothing on it is operated by
// hand; the main window's external control box starts and stops the
// service, and closing this window clears that box.
class Form4 : public QDialog, public CameraControls
{
    Q_OBJECT

public:
    explicit Form4(RemoteService& service, QWidget* parent = nullptr);

    void Init_Form();
    void Close_Form();

    RemoteService& service() { return m_service; }

    // Controls beside the shared ones.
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
    QWidget* buildPanTiltBox();
    QWidget* buildZoomBox();
    QWidget* buildExposureBox();
    QWidget* buildTimesBox();
    void showDisplay();

    RemoteService& m_service;
    bool m_loaded = false;
};

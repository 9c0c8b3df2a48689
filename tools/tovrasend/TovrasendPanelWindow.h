#pragma once

#include "tools/tovrasend/TovrasendPanelModule.h"

#include <QApplication>
#include <memory>

class Tovrasend;

// The panel module's side: a QApplication (on the offscreen platform when
// there is no display) and the uploader control shown as a window.
class TovrasendPanelWindow final : public TovrasendPanelModule
{
public:
    TovrasendPanelWindow(int& argc, char** argv);
    ~TovrasendPanelWindow() override;

    TovrasendCore& core() override;
    void show() override;

private:
    std::unique_ptr<QApplication> m_application;
    std::unique_ptr<Tovrasend> m_control;
};

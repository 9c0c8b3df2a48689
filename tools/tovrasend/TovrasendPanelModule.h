#pragma once

class TovrasendCore;

// What tovrasend's panel module gives the program: the widget application
// and the uploader control with its panel. The module is loaded only for
// --panel, so that a plain upload never loads Qt's widgets or a platform
// plugin.
class TovrasendPanelModule
{
public:
    // The module's entry point: creates the QApplication and the control.
    using Open = TovrasendPanelModule* (*)(int& argc, char** argv);
    static constexpr const char EntryPoint[] = "tovrasendOpenPanel";
    static constexpr const char FileName[] = "tovrasend-panel.so";

    virtual ~TovrasendPanelModule() = default;

    virtual TovrasendCore& core() = 0;
    virtual void show() = 0;
};

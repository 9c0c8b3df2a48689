#pragma once

#include "tools/tovrasend/TovrasendPanelModule.h"

#include <QString>
#include <memory>

// Loads tovrasend's panel module and owns the window it opens. The module lies beside the program
// (in the build tree) or in the station's private library directory (installed).
class TovrasendPanelLoader
{
public:
    // Nothing, with the reason in error, when the module cannot be loaded.
    static std::unique_ptr<TovrasendPanelLoader> open(int& argc, char** argv, QString* error);
    ~TovrasendPanelLoader();
    TovrasendPanelLoader(const TovrasendPanelLoader&) = delete;
    TovrasendPanelLoader& operator=(const TovrasendPanelLoader&) = delete;

    TovrasendPanelModule& module() { return *m_module; }

private:
    TovrasendPanelLoader() = default;

    std::unique_ptr<TovrasendPanelModule> m_module;
};

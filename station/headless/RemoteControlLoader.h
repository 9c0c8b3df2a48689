#pragma once

#include "station/headless/RemoteControlModule.h"

#include <QString>
#include <memory>

// Loads the station's remote control module, which lies beside the program
// (in the build tree) or in the station's private library directory
// (installed), and opens the service in it.
class RemoteControlLoader
{
public:
    // Nothing, with the reason in error, when the module cannot be loaded.
    static std::unique_ptr<RemoteControlModule> open(const QString& dataDirectory,
                                                     StationState& state,
                                                     std::function<void()> stopped, QString* error);
};

// The entry point of the station's remote control module.
#include "station/headless/HeadlessRemoteControl.h"
#include "station/headless/RemoteControlModule.h"

// The loader looks this function up by the name in RemoteControlModule::EntryPoint, so extern "C"
// keeps the symbol unmangled; its signature must match RemoteControlModule::Open, and the caller
// owns the returned object.
extern "C" Q_DECL_EXPORT RemoteControlModule* halvexOpenRemoteControl(const QString& dataDirectory,
                                                                      StationState& state,
                                                                      std::function<void()> stopped)
{
    return new HeadlessRemoteControl(dataDirectory, state, std::move(stopped));
}

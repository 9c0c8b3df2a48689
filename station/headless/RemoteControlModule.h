#pragma once

#include <QString>
#include <functional>

struct StationState;

// External control as the station without windows runs it: the remote camera
// service with its transfers. It lives in a module of its own, loaded only
// when gamenset.txt has external control on, so that a station without it
// maps neither libcurl (with the libraries it brings) nor the serial control.
class RemoteControlModule
{
public:
    // stopped is called when a stop has ended: "Live Stop" is published, or
    // the attempts failed.
    using Open = RemoteControlModule* (*)(const QString& dataDirectory, StationState& state,
                                          std::function<void()> stopped);
    static constexpr const char EntryPoint[] = "halvexOpenRemoteControl";
    static constexpr const char FileName[] = "halvex-station-remote.so";

    virtual ~RemoteControlModule() = default;

    // As checking the external control box: the command file reset, then a
    // cycle every period of the channel.
    virtual void start() = 0;
    // As clearing the box or closing the station: "Live Stop" is published
    // now, or after the running cycle.
    virtual void stop() = 0;
    // A stop waits for the running cycle or is publishing "Live Stop".
    virtual bool isStopping() const = 0;
};

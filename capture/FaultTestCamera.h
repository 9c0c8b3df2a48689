#pragma once

#include <QString>

// A camera whose faults a control file sets, so that the capture's recovery
// can be tried and tested without hardware. It is a GStreamer device
// provider like the V4L2 one: the device monitor lists it, its device has a
// node and naming properties, and its element fails as a camera's does, so
// the capture treats it as any other camera.
//
// With HALVEX_TEST_CAMERA=<directory>, "Fault test camera" is a video
// source whose node is <directory>/video. The first word of
// <directory>/control, read at most every ControlReadMs, says what it does:
//   run     frames flow (also when the file is missing or says anything else)
//   freeze  frames stop, without an error
//   error   the source posts an error, as a camera that fails a read
//   eos     the source ends its stream
//   gone    the node goes away and opening the camera fails, as after an
//           unplug; "run" brings it back
namespace FaultTestCamera {

inline constexpr const char* EnvironmentVariable = "HALVEX_TEST_CAMERA";
inline constexpr int ControlReadMs = 200;

QString displayName();
// The directory HALVEX_TEST_CAMERA names; empty without it.
QString directory();
// Makes the camera known to GStreamer's device monitor, once per process,
// when HALVEX_TEST_CAMERA is set, and lets its node follow the control file
// on the application's thread. GStreamer must be initialised.
void registerIfWanted();

} // namespace FaultTestCamera

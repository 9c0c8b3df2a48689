#pragma once

#include <QString>

// The VISCA packets the station sends, as the hex text of their body behind
// the header (CamLink::commandText puts "8" and the address in front). Every
// command and inquiry of the station is written here and nowhere else.
namespace ViscaCommands {

enum class Inquiry
{
    PanTiltPosition,
    ZoomPosition,
    AutoExposureMode,
    Power,
};

enum class Brightness
{
    Up,
    Down,
};

// Pan-tilt drive to the home position (both axes 0).
QString home();
// Pan-tilt reset: the camera finds its mechanical limits and comes back.
QString panTiltReset();
QString power(bool on);
// Full automatic exposure, or bright mode, in which brightness() works.
QString autoExposure(bool automatic);
QString brightness(Brightness step);
// Absolute position at the two speed bytes (two hex digits each). The
// positions are eight digits, one nibble a byte, as CameraState keeps them
// (Mod_EVI::Nibble_Spread).
QString panTiltAbsolute(const QString& panSpeed, const QString& tiltSpeed,
                        const QString& panPosition, const QString& tiltPosition);
// Direct zoom to a position of eight digits, one nibble a byte.
QString zoomDirect(const QString& position);
QString inquiry(Inquiry kind);

} // namespace ViscaCommands

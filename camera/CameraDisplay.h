#pragma once

#include "camera/Mod_EVI.h"

#include <QString>

// What a camera window shows of the camera: the selected list entries, the
// bars with their ranges and step labels, the brightness bar, the AE box and
// the power switch. The manual panel and the remote service each keep one,
// and both windows draw it alike.
struct CameraDisplay
{
    int modelEntry = 0;
    int speedEntry = 0;
    int addressEntry = 0;

    Mod_EVI::CamRange tiltRange{-10, 10};
    Mod_EVI::CamRange panRange{-10, 10};
    Mod_EVI::CamRange zoomRange{0, 10};
    // Bars hold the steps: pan -10..10 (right positive), tilt -10..10 (up
    // positive), zoom 0..10.
    int panBar = 0;
    int tiltBar = 0;
    int zoomBar = 0;
    QString panLabel = QStringLiteral("±0");
    QString tiltLabel = QStringLiteral("±0");
    QString zoomLabel = QStringLiteral("0");

    Mod_EVI::CamRange brightRange{0, 14};
    int brightBar = 0;
    bool aeChecked = false;
    bool powerOn = false;
};

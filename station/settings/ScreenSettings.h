#pragma once

// gamenset.txt in memory: the selections of the main window.
struct ScreenSettings
{
    int DriverIndex = 0;     // index in the capture driver list
    int NetworkChoice = 0;   // 0 internet, 1 LAN (intranet)
    int JpegReduction = 0;   // 0 full size, 1 half, 2 quarter, 3 eighth
    int ExternalControl = 0; // external control check box, 0 or 1

    bool operator==(const ScreenSettings&) const = default;
};

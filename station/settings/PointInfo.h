#pragma once

#include <QString>

// point.txt in memory: where the camera stands and when the last shot was
// taken ("yyyy/MM/dd  HH:mm:ss").
struct PointInfo
{
    QString CAM1_point;
    QString Shot_Time;

    bool operator==(const PointInfo&) const = default;
};

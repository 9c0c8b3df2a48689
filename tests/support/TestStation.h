#pragma once

#include "station/windows/frmCapTest.h"
#include "tests/support/FakeCaptureBackend.h"

#include <QStringList>
#include <memory>

// The station's main window on a capture back end without a camera: drivers
// by these names, whose frames the test decides.
inline std::unique_ptr<frmCapTest> openTestStation(const QString& dataDirectory,
                                                   const QStringList& drivers = {
                                                       QStringLiteral("Camera A")})
{
    return std::make_unique<frmCapTest>(dataDirectory,
                                        std::make_unique<FakeCaptureBackend>(drivers));
}

#pragma once

#include "station/settings/PointInfo.h"
#include "station/settings/TimerSettings.h"
#include "station/settings/UploadSettings.h"

#include <QString>

// The settings tests start from: every field set, with the texts that catch
// faults (Shift-JIS text, blanks at the ends, a "4" in the password, which
// scrambles to a quote). The files under tests/fixtures/settings hold exactly
// these records. Tests change the fields they are about.
namespace SampleSettings {

UploadSettings upload();
TimerSettings timer();
PointInfo point();

// A station that publishes from `dataDirectory` to the FTP server at
// `server` ("host:port:seconds") as cam / secret into "/halvex2", with
// neither dial-up nor proxy, so that a test makes no call it does not mean.
UploadSettings station(const QString& dataDirectory, const QString& server = QString());

// Writes set.txt with `upload` and gamenset.txt on the internet channel into
// dataDirectory: a station that uploads every period once live.
bool writeInternetStation(const QString& dataDirectory, const UploadSettings& upload);

} // namespace SampleSettings

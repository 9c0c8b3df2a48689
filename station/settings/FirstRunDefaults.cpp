/*
 * Builds the default contents of the settings files and writes each one that is not yet in the
 * data directory through SettingsStore. seed goes over SettingsSchema::allFiles(), notes each path
 * as kept or written and keeps the first error text. isFresh asks whether none of those files
 * exists, and seedFirstStart seeds only then and logs the result.
 */
#include "station/settings/FirstRunDefaults.h"

#include "base/EventLog.h"
#include "station/settings/SettingsSchema.h"
#include "station/settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

namespace {

UploadSettings uploadDefaults(const QString& dir)
{
    UploadSettings s;
    // Every path lies in `dir`, which seed has made absolute.
    s.CAM1_AVIAddr = dir + QStringLiteral("/capture.avi");
    s.CAM1_bmpAddr = dir + QStringLiteral("/live.bmp");
    s.CAM1_jpgAddr = dir + QStringLiteral("/live.jpg");
    // A wildcard pattern, not one file name.
    s.WAV1_Addr = dir + QStringLiteral("/*.wav");
    s.Remote1_dir = QStringLiteral("/halvex2");
    // Periods are kept as text in milliseconds.
    s.Cycle_Time1 = QStringLiteral("1000");
    s.Cycle_Time2 = QStringLiteral("4000");
    s.AVI_up = 0;
    s.WAV_up = 0;
    s.ExcTimeOut = 60;
    return s;
}

TimerSettings timerDefaults()
{
    TimerSettings t;
    // Underscore placeholders in every field: no timer is set.
    t.OnDay = QStringLiteral("__/__/__");
    t.OnTime = QStringLiteral("__:__");
    t.OffDay = QStringLiteral("__/__/__");
    t.OffTime = QStringLiteral("__:__");
    t.LoopTime = QStringLiteral("__");
    t.LoopIntervalTime = QStringLiteral("__");
    return t;
}

// Capture driver 0, the LAN channel, full size, external control off.
constexpr ScreenSettings kScreenDefaults{0, 1, 0, 0};

bool writeDefaults(const SettingsStore& store, SettingsFileId file, const QString& dir,
                   QString* error)
{
    switch (file) {
    case SettingsFileId::Upload:
        return store.writeUpload(uploadDefaults(dir), error);
    case SettingsFileId::Timer:
        return store.writeTimer(timerDefaults(), error);
    case SettingsFileId::Point:
        return store.writePoint(PointInfo{}, PointKey::LiveCycle, error);
    case SettingsFileId::Screen:
        return store.writeScreen(kScreenDefaults, error);
    }
    // Reached only for a value outside the listed ids; it counts as not written.
    return false;
}

} // namespace

FirstRunDefaults::Outcome FirstRunDefaults::seed(const QString& dataDirectory)
{
    const QString dir = QDir(dataDirectory).absolutePath();
    const SettingsStore store(dir);
    Outcome outcome;
    for (SettingsFileId file : SettingsSchema::allFiles()) {
        const QString path = store.filePath(file);
        // An existing file is kept as it is, whatever it holds.
        if (QFileInfo::exists(path)) {
            outcome.kept << path;
            continue;
        }
        QString error;
        // A failed write does not stop the loop: the later files are still tried, and only the
        // first error text is kept.
        if (writeDefaults(store, file, dir, &error))
            outcome.written << path;
        else if (outcome.error.isEmpty())
            outcome.error = error;
    }
    return outcome;
}

bool FirstRunDefaults::isFresh(const QString& dataDirectory)
{
    const SettingsStore store(dataDirectory);
    for (SettingsFileId file : SettingsSchema::allFiles()) {
        if (QFileInfo::exists(store.filePath(file)))
            return false;
    }
    return true;
}

void FirstRunDefaults::seedFirstStart(const QString& dataDirectory)
{
    // One settings file present is enough to skip seeding, so a lost file of a running station
    // still shows as missing.
    if (!isFresh(dataDirectory))
        return;
    const Outcome outcome = seed(dataDirectory);
    if (!outcome.error.isEmpty()) {
        EventLog::error(
            QStringLiteral("first start: default settings not written: %1").arg(outcome.error));
        return;
    }
    EventLog::write(QStringLiteral("first start: default settings written to %1 (LAN channel, "
                                   "period 1000 ms, pictures in the data directory)")
                        .arg(dataDirectory));
}

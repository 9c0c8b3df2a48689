#pragma once

#include "station/settings/PointInfo.h"
#include "station/settings/ScreenSettings.h"
#include "station/settings/SettingsSchema.h"
#include "station/settings/TimerSettings.h"
#include "station/settings/UploadSettings.h"

#include <QDateTime>
#include <QString>
#include <sys/types.h>

// Which key point.txt's second record gets: the live cycle writes "撮影時刻=",
// the location button "撮影時間=".
enum class PointKey
{
    LiveCycle,
    LocationButton
};

// Reads and writes the four settings files of one data directory. Readers
// follow the files' forgiving rules: a missing file or a short one leaves the
// unread settings as they were, a record that is not a number leaves its one
// setting unchanged. Every writer replaces its whole file atomically.
class SettingsStore
{
public:
    // set.txt holds the two passwords, so only its owner may read it.
    static constexpr mode_t UploadFileMode = 0600;
    static constexpr mode_t FileMode = 0644;

    explicit SettingsStore(QString dataDirectory);

    const QString& dataDirectory() const { return m_dataDirectory; }
    QString filePath(SettingsFileId file) const;

    void readTimer(TimerSettings& settings) const;
    void readPoint(PointInfo& point) const;
    // The two passwords come back in clear text (Pwd_Scramble "RESET").
    void readUpload(UploadSettings& settings) const;
    // All or nothing: false, with `settings` untouched, when the file is
    // missing, short, or holds a record that is not a number.
    bool readScreen(ScreenSettings& settings, QString* error = nullptr) const;

    // The passwords are trimmed and scrambled (Pwd_Scramble "SET"); mode 0600.
    bool writeUpload(const UploadSettings& settings, QString* error = nullptr) const;
    bool writeTimer(const TimerSettings& settings, QString* error = nullptr) const;
    bool writePoint(const PointInfo& point, PointKey key, QString* error = nullptr) const;
    bool writeScreen(const ScreenSettings& settings, QString* error = nullptr) const;

    // Sets one record (1-based) of a file from its text, as a hand edit would,
    // then rewrites the file through its writer. A password is given in clear
    // text; an integer record takes only a 16-bit number.
    bool setRecord(SettingsFileId file, int position, const QString& value,
                   QString* error = nullptr) const;

    // Shot_Time as the station writes it: "yyyy/MM/dd  HH:mm:ss".
    static QString shotTime(const QDateTime& at);

private:
    QString m_dataDirectory;
};

#pragma once

#include "station/settings/SettingsRecordFile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One visitor's command as command.txt carries it: twelve records read by
// position, the value in the first field and a free remark in the second.
// The file comes from the web site, so every value is judged before the
// camera or a table sees it.
struct RemoteCommand
{
    // Record 1 as the station itself writes it.
    static inline const QString NoCommand = QStringLiteral("No Command");
    static inline const QString NoCommandRemark =
        QStringLiteral("現在コマンド送信されておりません");
    static inline const QString LiveStop = QStringLiteral("Live Stop");
    static inline const QString LiveStopRemark = QStringLiteral("現在Halvex未稼動です");

    // Operation codes of record 3.
    enum Operation
    {
        Power = 0,
        NoOperation = 1,
        Home = 2,
        Zoom = 3,
        Pan = 4,
        Tilt = 5,
        AutoExposure = 6,
        BrightnessUp = 7,
        BrightnessDown = 8,
        Reset = 9,
        ResetAll = 10,
        // Pan, tilt and zoom at once, from records 10, 9 and 8.
        View = 11,
    };

    // The records of a command, by position; later lines are not read.
    static constexpr int RecordCount = 12;

    QString userId;
    QString commandTime;
    int operation = 0;
    QString model;
    int address = 0;
    int tiltSpeed = 0;
    int panSpeed = 0;
    int zoom = 0;
    int tilt = 0;
    int pan = 0;
    int ae = 0;
    int power = 0;

    // Records 2..12 after the user ID; nothing when one is missing or an
    // integer record holds no integer. `error` names the record.
    static std::optional<RemoteCommand> fromRecords(const QList<SettingsRecord>& records,
                                                    QString* error);

    // The first value that the operation uses and that is out of its range,
    // as "record 8 (zoom step) 15"; empty when the command may run. Records
    // the operation does not use are not judged.
    QString rangeError() const;

    // A user ID that may stand in caminfo.txt: at most 64 characters, no
    // double quote and no control character.
    static bool isAcceptableUserId(const QString& id);

    // The command time as a date and time. The web page chooses the format:
    // "2026/12/13 10:15:00", "2026-12-13 10:15:00", ISO 8601 with a "T",
    // single-digit fields and the station's own "date  time" all work.
    static std::optional<QDateTime> parseTime(const QString& text);
};

#pragma once

#include "station/health/FaultBook.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// status.json in the data directory: what the station did last and what is
// wrong now, for people (halvex-settings status) and for machines (a
// monitor, the web page). Replaced whole every period.
struct StationStatus
{
    static inline const QString FileName = QStringLiteral("status.json");

    struct Counters
    {
        int shots = 0;
        int shotsRefused = 0;
        int uploads = 0;
        int uploadsFailed = 0;
        int retries = 0;
    };
    struct CurrentFault
    {
        QString key;
        QDateTime since;
        QString cause;
        int tries = 0;
    };

    QDateTime updated;
    QDateTime started;
    bool live = false;
    bool internet = true;
    qint64 periodMs = 0;
    QDateTime lastShot;
    QDateTime lastGoodUpload;
    // The schedule's next switch; invalid when none is set.
    QDateTime nextSwitch;
    bool nextSwitchOn = false;
    QList<CurrentFault> faults;
    Counters counters;

    void takeFaults(const FaultBook& book);

    QJsonObject toJson() const;
    static StationStatus fromJson(const QJsonObject& object);

    bool write(const QString& dataDirectory, QString* error = nullptr) const;
    // Nothing, with the reason, when the file is missing or not ours.
    static bool read(const QString& dataDirectory, StationStatus* status, QString* error);

    // The file as people read it: one line a field, a Japanese caption with
    // the English key.
    QString describe() const;
};

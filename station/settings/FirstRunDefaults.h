#pragma once

#include <QString>
#include <QStringList>

// The settings a station starts with in a data directory that has none: the
// LAN channel, periods of 1000 ms (LAN) and 4000 ms (internet), the bitmap
// and the JPEG (live.jpg, which the upload pattern l*.jpg takes) in the data
// directory, the remote directory /halvex2 and no timers, so the first shot
// comes one period after live is switched on.
class FirstRunDefaults
{
public:
    struct Outcome
    {
        QStringList written;
        QStringList kept;
        // Why a file could not be written; empty when every one was.
        QString error;
    };

    // Writes the defaults of the settings files that do not exist; a file
    // that exists is never touched. The directory must exist.
    static Outcome seed(const QString& dataDirectory);
    // None of the four settings files is there: a station's first start.
    static bool isFresh(const QString& dataDirectory);
    // The station's start: seeds a fresh directory and logs what it did. A
    // directory with any settings file is left as it is, so that a missing
    // file of an existing station is still reported, never papered over.
    static void seedFirstStart(const QString& dataDirectory);
};

#pragma once

#include <QString>

// The arithmetic behind the progress bar and the progress and remaining
// lines while files are sent: the bar has a fixed number of steps per upload,
// the speed is shown in tenths of a kilobyte per second.
class UploadProgress
{
public:
    static constexpr int BarSteps = 62;

    struct Update
    {
        int barSteps = 0;      // steps the bar moves for this update
        QString progressText;  // "48KB  100%  836.5KB/sec", or "100B  100%" for a small total
        QString remainingText; // empty when the remaining line stays as it is
    };

    void start(qint64 totalBytes);
    // bytesSent: all bytes sent so far in this upload; elapsedMs since sending began.
    Update update(qint64 bytesSent, qint64 elapsedMs);
    // Steps still missing to fill the bar at the end of a successful upload.
    int remainingSteps() const { return BarSteps - m_steps; }
    int stepsMade() const { return m_steps; }

    static QString tenths(qint64 value);
    static QString remainingLine(qint64 seconds);

private:
    qint64 m_total = 0;
    qint64 m_lastSent = 0;
    qint64 m_sinceStep = 0;
    int m_steps = 0;
};

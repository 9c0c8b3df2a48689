#pragma once

#include <QString>

// Number and time formats of the uploader's status and log texts.
class NumberText
{
public:
    // Two decimals of v / 1000, truncated: 12345 -> "12.34", 5 -> "0.00".
    static QString Thousandths(long long v);

    // A "." before the last digit: 5 -> ".5", 123 -> "12.3".
    static QString Tenths(long long v);

    // A byte count in the largest unit of 1024 that keeps it at least one:
    // "100B", "48KB" (whole kilobytes), "200.0MB", "1.5GB" (tenths, truncated).
    static QString byteSize(long long bytes);

    // A transfer rate alike, always in tenths: "512B/sec", "836.5KB/sec", "227.2MB/sec".
    static QString byteRate(long long bytesPerSecond);

    // "%d/%02d/%02d %02d:%02d:%02d  " of the local time (two spaces at the end).
    static QString TimeStamp();
};

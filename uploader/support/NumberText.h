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

    // "%d/%02d/%02d %02d:%02d:%02d  " of the local time (two spaces at the end).
    static QString TimeStamp();
};

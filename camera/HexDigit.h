#pragma once

#include <QChar>

// The value of one hexadecimal digit of a VISCA text, either case; -1 for
// anything else.
int hexDigit(QChar character);

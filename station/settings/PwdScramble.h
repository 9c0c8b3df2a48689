#pragma once

#include <QString>

// The passwords of set.txt are kept rotated by 18 within the printable codes
// 32..126. Mode "SET" scrambles, "RESET" restores (case is ignored); any other
// mode gives an empty text. Characters outside 32..126 (double-byte ones
// among them) stay as they are, so "RESET" always undoes "SET".
QString Pwd_Scramble(const QString& mode, const QString& text);

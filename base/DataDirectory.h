#pragma once

#include <QString>

// The station's data directory: $XDG_DATA_HOME/halvex3 (~/.local/share/halvex3
// when the variable is unset), with its temp subdirectory. Only main() and the
// command-line tools resolve it; every class takes it as an argument.
class DataDirectory
{
public:
    static QString defaultPath();
    // Creates the directory and its temp subdirectory; false when that fails.
    static bool ensure(const QString& path, QString* error = nullptr);
};

#pragma once

#include <QString>

// The start of a station after a crash or a power cut: the temporary files
// that writes cut short left beside the files the station writes would
// otherwise stay, one more at every such start.
class LeftoverTemporaries
{
public:
    // Removes them from the data directory, its temp folder and the
    // directories of the bitmap and the published JPEG that set.txt names;
    // logs one line with how many when there were any. Returns that number.
    static int removeAtStart(const QString& dataDirectory);
};

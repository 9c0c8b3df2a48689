#include "station/settings/UploadSettings.h"

#include <limits>

const QString& UploadSettings::channelPeriod(qint16 IT_select) const
{
    return IT_select == 1 ? Cycle_Time1 : Cycle_Time2;
}

int UploadSettings::periodMilliseconds(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype digits = 0;
    while (digits < trimmed.size() && trimmed.at(digits).isDigit())
        ++digits;
    bool ok = false;
    const qlonglong value = trimmed.left(digits).toLongLong(&ok);
    if (!ok || value < 0)
        return 0;
    return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(value);
}

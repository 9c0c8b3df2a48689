/*
 * Derives from the stored texts what the uploader and the timers use: a channel's period text, a
 * period as milliseconds, the remote directory as a path and the server address.
 */
#include "station/settings/UploadSettings.h"

#include <limits>

const QString& UploadSettings::channelPeriod(qint16 IT_select) const
{
    // Any IT_select other than 1, not only the internet's own value, gives Cycle_Time2.
    return IT_select == 1 ? Cycle_Time1 : Cycle_Time2;
}

int UploadSettings::periodMilliseconds(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype digits = 0;
    while (digits < trimmed.size() && trimmed.at(digits).isDigit())
        ++digits;
    bool ok = false;
    // Only the leading digits are read: " 1500ms" gives 1500, while "abc" leaves an empty text
    // that toLongLong rejects, so 0.
    const qlonglong value = trimmed.left(digits).toLongLong(&ok);
    if (!ok || value < 0)
        return 0;
    return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(value);
}

QString UploadSettings::remoteDirectory() const
{
    // Blanks before the "/" are the user's and stay; the uploader skips them.
    if (Remote1_dir.trimmed().startsWith(QLatin1Char('/')))
        return Remote1_dir;
    // An empty Remote1_dir gives "/".
    return QLatin1Char('/') + Remote1_dir;
}

QString UploadSettings::targetAddress(bool trimmed) const
{
    const auto part = [trimmed](const QString& text) { return trimmed ? text.trimmed() : text; };
    return QStringLiteral("ftp://") + part(ftp1_id) + QStringLiteral(" :") + part(ftp1_pwd) +
           QLatin1Char('@') + part(ftp1_Addr) + remoteDirectory();
}

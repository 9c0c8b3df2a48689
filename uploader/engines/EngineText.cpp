/*
 * Static helpers that turn engine data into display text: Shift-JIS wire bytes with a Latin-1
 * fallback, elapsed steady-clock time as minutes and seconds, an address as four decimal parts,
 * and a URL error with its password masked.
 */
#include "uploader/engines/EngineText.h"

#include "base/Cp932.h"
#include "uploader/support/PasswordMask.h"

QString EngineText::wire(const QByteArray& bytes)
{
    if (const auto text = Cp932::decode(bytes))
        return *text;
    return QString::fromLatin1(bytes);
}

QString EngineText::completion(std::chrono::steady_clock::time_point since)
{
    using namespace std::chrono;
    const qint64 seconds = duration_cast<std::chrono::seconds>(steady_clock::now() - since).count();
    // 125 seconds shows as "完了 2分 5秒".
    return QStringLiteral("完了 %1分 %2秒").arg(seconds / 60).arg(seconds % 60);
}

QString EngineText::dotted(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((address >> 24) & 0xff)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

QString EngineText::urlError(const QString& url)
{
    return QStringLiteral("URLエラー %1").arg(PasswordMask::inUrl(url));
}

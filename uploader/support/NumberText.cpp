#include "uploader/support/NumberText.h"

#include <QDateTime>

namespace {

constexpr long long Kilo = 1024;
constexpr long long Mega = Kilo * 1024;
constexpr long long Giga = Mega * 1024;

// Tenths of value / unit, truncated, with the leading "0" that Tenths leaves out.
QString inTenths(long long value, long long unit)
{
    const long long tenths = value / unit * 10 + value % unit * 10 / unit;
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

QString scaled(long long value, bool wholeKilobytes)
{
    if (value < Kilo)
        return QStringLiteral("%1B").arg(value);
    if (value < Mega)
        return wholeKilobytes ? QStringLiteral("%1KB").arg(value / Kilo)
                              : inTenths(value, Kilo) + QStringLiteral("KB");
    if (value < Giga)
        return inTenths(value, Mega) + QStringLiteral("MB");
    return inTenths(value, Giga) + QStringLiteral("GB");
}

} // namespace

QString NumberText::Thousandths(long long v)
{
    const bool negative = v < 0;
    QString digits = QString::number(negative ? -static_cast<unsigned long long>(v)
                                              : static_cast<unsigned long long>(v));
    if (digits.size() < 4)
        digits = digits.rightJustified(4, QLatin1Char('0'));
    QString text =
        digits.left(digits.size() - 3) + QLatin1Char('.') + digits.mid(digits.size() - 3, 2);
    return negative ? QLatin1Char('-') + text : text;
}

QString NumberText::Tenths(long long v)
{
    const bool negative = v < 0;
    const QString digits = QString::number(negative ? -static_cast<unsigned long long>(v)
                                                    : static_cast<unsigned long long>(v));
    QString text = digits.left(digits.size() - 1) + QLatin1Char('.') + digits.right(1);
    return negative ? QLatin1Char('-') + text : text;
}

QString NumberText::byteSize(long long bytes)
{
    return scaled(bytes, true);
}

QString NumberText::byteRate(long long bytesPerSecond)
{
    return scaled(bytesPerSecond, false) + QStringLiteral("/sec");
}

QString NumberText::TimeStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return QString::asprintf("%d/%02d/%02d %02d:%02d:%02d  ", date.year(), date.month(), date.day(),
                             time.hour(), time.minute(), time.second());
}

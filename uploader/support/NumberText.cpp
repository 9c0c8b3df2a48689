/*
 * Formats scaled integers and the local time for status and log texts; both number forms write the
 * digits of the magnitude and then put the sign back in front.
 */
#include "uploader/support/NumberText.h"

#include <QDateTime>

QString NumberText::Thousandths(long long v)
{
    const bool negative = v < 0;
    // Negating after the cast to unsigned also covers the lowest long long, whose negation has no
    // signed form.
    QString digits = QString::number(negative ? -static_cast<unsigned long long>(v)
                                              : static_cast<unsigned long long>(v));
    // Padding to four digits keeps an integer part: 42 becomes "0042", then "0.04".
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
    // -123 gives the digits "123", then "12.3", then "-12.3".
    QString text = digits.left(digits.size() - 1) + QLatin1Char('.') + digits.right(1);
    return negative ? QLatin1Char('-') + text : text;
}

QString NumberText::TimeStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return QString::asprintf("%d/%02d/%02d %02d:%02d:%02d  ", date.year(), date.month(), date.day(),
                             time.hour(), time.minute(), time.second());
}

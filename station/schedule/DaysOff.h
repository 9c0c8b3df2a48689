#pragma once

#include <QDate>
#include <QList>
#include <QString>

// schedule/days_off: days on which the rules never switch live on, as
// dates and ranges separated by commas: "12/31-1/3, 2027-05-05,
// 2027-08-13..2027-08-16". A month/day stands for that day of every year,
// and a range of them may run over the new year; a full date is that day
// once.
class DaysOff
{
public:
    // Empty text: no days off. Returns false with `error` in the owner's words.
    static bool parse(const QString& text, DaysOff* days, QString* error);

    bool isEmpty() const { return m_yearly.isEmpty() && m_dated.isEmpty(); }
    bool contains(const QDate& date) const;

private:
    // Month * 100 + day, first and last of the range.
    struct Yearly
    {
        int first;
        int last;
    };
    struct Dated
    {
        QDate first;
        QDate last;
    };
    QList<Yearly> m_yearly;
    QList<Dated> m_dated;
};

/*
 * Drops only space characters from the front; an all-blank text becomes empty.
 */
#include "base/LeadingBlanks.h"

QString withoutLeadingBlanks(const QString& text)
{
    qsizetype begin = 0;
    while (begin < text.size() && text.at(begin) == QLatin1Char(' '))
        ++begin;
    return text.mid(begin);
}

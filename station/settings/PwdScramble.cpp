/*
 * Applies the rotation of the passwords one UTF-16 unit at a time, leaving units outside the
 * printable range untouched.
 */
#include "station/settings/PwdScramble.h"

namespace {

constexpr char16_t FirstPrintable = 32;
constexpr char16_t LastPrintable = 126;
constexpr int Shift = 18;
constexpr int Span = LastPrintable - FirstPrintable + 1; // 95

bool isPrintable(char16_t c)
{
    return c >= FirstPrintable && c <= LastPrintable;
}

char16_t scramble(char16_t c)
{
    // Example: 'A' (65) becomes 47, '/'; a space (32) drops to 14 and wraps up to 109, 'm'.
    int code = c - Shift;
    if (code < FirstPrintable)
        code += Span;
    return static_cast<char16_t>(code);
}

char16_t restore(char16_t c)
{
    // The exact inverse: 109 rises to 127, past 126, and wraps back to 32.
    int code = c + Shift;
    if (code > LastPrintable)
        code -= Span;
    return static_cast<char16_t>(code);
}

} // namespace

QString Pwd_Scramble(const QString& mode, const QString& text)
{
    const bool set = mode.compare(QLatin1String("SET"), Qt::CaseInsensitive) == 0;
    const bool reset = mode.compare(QLatin1String("RESET"), Qt::CaseInsensitive) == 0;
    // Any other mode gives a null QString, whatever `text` is.
    if (!set && !reset)
        return QString();
    QString result = text;
    for (QChar& c : result) {
        if (isPrintable(c.unicode()))
            c = QChar(set ? scramble(c.unicode()) : restore(c.unicode()));
    }
    return result;
}

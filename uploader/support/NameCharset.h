#pragma once

#include <QByteArray>
#include <QString>

// Conversion of Shift-JIS file names into the character set chosen by the
// control's Charset property, for the names the server receives.
class NameCharset
{
public:
    enum Code
    {
        Unchanged = 0, // "sjis", empty or unknown
        ShiftJis = 1,  // the control's own texts
        EucJp = 2,     // "euc"
        Iso2022Jp = 3, // "jis"
        Ucs2 = 4,      // "ucs2": UTF-16 little-endian, no byte-order mark
        Utf8 = 5,      // "utf8"
    };

    // Charset text, compared without regard to case.
    static Code fromCharset(const QString& charset);

    // EUC-JP and ISO-2022-JP by the JIS X 0208 arithmetic (a pair without a
    // JIS X 0208 form becomes the black square, row 2 cell 3); UCS-2 and
    // UTF-8 through the CP932 codec. n of 1 or less, or code 0 or 1: a copy.
    // Empty when the conversion cannot be made.
    static QByteArray ConvertName(const QByteArray& sjis, Code code);
};

/*
 * Converts Shift-JIS names to EUC-JP or ISO-2022-JP by computing the JIS X 0208 row and cell of
 * each double-byte character, and to UCS-2 or UTF-8 by decoding through Cp932. nextChar splits off
 * one character at a time for both JIS encoders, which differ only in how they wrap the bytes:
 * EUC-JP sets the high bits and prefixes kana, while ISO-2022-JP switches modes with escapes.
 */
#include "uploader/support/NameCharset.h"

#include "base/Cp932.h"

#include <array>
#include <optional>

namespace {

struct CellRange
{
    int row;
    int first;
    int last;
};

// The cells that JIS X 0208 defines. Shift-JIS pairs outside them (the NEC
// special row 13, the IBM extensions, the user area) have no JIS X 0208 form.
constexpr std::array<CellRange, 20> DefinedCells{{
    {1, 1, 94},  {2, 1, 14},  {2, 26, 33}, {2, 42, 48}, {2, 60, 74}, {2, 82, 89}, {2, 94, 94},
    {3, 16, 25}, {3, 33, 58}, {3, 65, 90}, {4, 1, 83},  {5, 1, 86},  {6, 1, 24},  {6, 33, 56},
    {7, 1, 33},  {7, 49, 81}, {8, 1, 32},  {16, 1, 94}, {47, 1, 51}, {84, 1, 6},
}};

bool isDefined(int row, int cell)
{
    // Rows 16 to 46 and 48 to 83 hold all 94 cells, so the table is searched only for the partial
    // rows.
    if ((row >= 16 && row <= 46) || (row >= 48 && row <= 83))
        return cell >= 1 && cell <= 94;
    for (const CellRange& range : DefinedCells) {
        if (range.row == row && cell >= range.first && cell <= range.last)
            return true;
    }
    return false;
}

bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isTrailByte(unsigned char b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

bool isHalfWidthKana(unsigned char b)
{
    return b >= 0xA1 && b <= 0xDF;
}

// JIS X 0208 bytes (0x21..0x7E each) of a Shift-JIS pair; the black square,
// row 2 cell 3, when the pair has no JIS X 0208 form.
std::pair<char, char> jisOf(unsigned char lead, unsigned char trail)
{
    // Each lead byte covers two rows, and lead bytes from 0xE0 carry on where 0x9F stopped: 0x9F
    // gives rows 61 and 62, 0xE0 gives rows 63 and 64.
    const int base = lead >= 0xE0 ? lead - 0xC1 : lead - 0x81;
    int row = base * 2 + 1;
    int cell = 0;
    // Trail bytes from 0x9F to 0xFC select the even row: 0x889F gives row 16 cell 1, bytes 0x30
    // 0x21.
    if (trail >= 0x9F) {
        ++row;
        cell = trail - 0x9F + 1;
    } else {
        // Trail 0x7F is not used, so trail bytes above it shift down by one: 0x80 is cell 64 and
        // 0x9E is cell 94.
        cell = trail - 0x40 + 1 - (trail > 0x7F ? 1 : 0);
    }
    // Lead bytes from 0xF0 reach row 95 and above.
    if (row > 94 || !isDefined(row, cell)) {
        row = 2;
        cell = 3;
    }
    return {static_cast<char>(row + 0x20), static_cast<char>(cell + 0x20)};
}

enum class Kind
{
    Ascii,
    Pair,
    Kana,
    Other
};

// Splits the next character off a Shift-JIS text. A lead byte without a valid
// trail byte counts as a pair with no JIS X 0208 form and takes one byte.
Kind nextChar(const QByteArray& sjis, qsizetype i, std::pair<char, char>& jis, qsizetype& length)
{
    // Bytes 0x80, 0xA0 and 0xFD to 0xFF fit none of these tests and are returned as Other.
    const auto b = static_cast<unsigned char>(sjis[i]);
    length = 1;
    if (b < 0x80)
        return Kind::Ascii;
    if (isHalfWidthKana(b))
        return Kind::Kana;
    if (!isLeadByte(b))
        return Kind::Other;
    if (i + 1 < sjis.size() && isTrailByte(static_cast<unsigned char>(sjis[i + 1]))) {
        jis = jisOf(b, static_cast<unsigned char>(sjis[i + 1]));
        length = 2;
    } else {
        // The black square; only the lead byte is consumed, so the byte after it is read again as
        // a character of its own.
        jis = {0x22, 0x23};
    }
    return Kind::Pair;
}

QByteArray toEucJp(const QByteArray& sjis)
{
    QByteArray out;
    out.reserve(sjis.size() * 2);
    for (qsizetype i = 0; i < sjis.size();) {
        std::pair<char, char> jis;
        qsizetype length = 1;
        switch (nextChar(sjis, i, jis, length)) {
        case Kind::Ascii:
            out.append(sjis[i]);
            break;
        case Kind::Kana:
            // 0x8E announces a half-width kana byte, which follows unchanged.
            out.append(static_cast<char>(0x8E)).append(sjis[i]);
            break;
        case Kind::Pair:
            out.append(static_cast<char>(jis.first | 0x80))
                .append(static_cast<char>(jis.second | 0x80));
            break;
        case Kind::Other:
            // A byte that is not a Shift-JIS character becomes a space, here and in the
            // ISO-2022-JP form.
            out.append(' ');
            break;
        }
        i += length;
    }
    return out;
}

QByteArray toIso2022Jp(const QByteArray& sjis)
{
    // Escape sequences select JIS X 0208, half-width katakana and JIS X 0201 Roman; mode holds the
    // current one, so an escape is written only when the mode changes.
    static const QByteArray ToKanji("\033$B");
    static const QByteArray ToKana("\033(I");
    static const QByteArray ToRoman("\033(J");
    enum class Mode
    {
        Ascii,
        Kanji,
        Kana
    } mode = Mode::Ascii;
    QByteArray out;
    out.reserve(sjis.size() * 2 + 8);
    for (qsizetype i = 0; i < sjis.size();) {
        std::pair<char, char> jis;
        qsizetype length = 1;
        const Kind kind = nextChar(sjis, i, jis, length);
        if (kind == Kind::Pair) {
            if (mode != Mode::Kanji)
                out.append(ToKanji);
            mode = Mode::Kanji;
            out.append(jis.first).append(jis.second);
        } else if (kind == Kind::Kana) {
            if (mode != Mode::Kana)
                out.append(ToKana);
            mode = Mode::Kana;
            out.append(sjis[i]);
        } else {
            if (mode != Mode::Ascii)
                out.append(ToRoman);
            mode = Mode::Ascii;
            out.append(kind == Kind::Ascii ? sjis[i] : ' ');
        }
        i += length;
    }
    // Closing in Roman mode means the name leaves no shifted state behind.
    if (mode != Mode::Ascii)
        out.append(ToRoman);
    return out;
}

QByteArray toUcs2(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // Low byte first: "A" gives 0x41 0x00; a character outside the BMP is written as its two
        // surrogate units.
        out.append(static_cast<char>(unit & 0xFF)).append(static_cast<char>(unit >> 8));
    }
    return out;
}

} // namespace

NameCharset::Code NameCharset::fromCharset(const QString& charset)
{
    // Any other name, "sjis" included, maps to Unchanged; this function does not return ShiftJis.
    const QString name = charset.toLower();
    if (name == QLatin1String("euc"))
        return EucJp;
    if (name == QLatin1String("jis"))
        return Iso2022Jp;
    if (name == QLatin1String("ucs2"))
        return Ucs2;
    if (name == QLatin1String("utf8"))
        return Utf8;
    return Unchanged;
}

QByteArray NameCharset::ConvertName(const QByteArray& sjis, Code code)
{
    // An empty or one-byte name is returned as it is, even a single kana byte.
    if (sjis.size() <= 1 || code == Unchanged || code == ShiftJis)
        return sjis;
    switch (code) {
    case EucJp:
        return toEucJp(sjis);
    case Iso2022Jp:
        return toIso2022Jp(sjis);
    case Ucs2:
    case Utf8: {
        const std::optional<QString> text = Cp932::decode(sjis);
        // A name that CP932 cannot decode gives an empty result rather than a partial one.
        if (!text)
            return {};
        return code == Ucs2 ? toUcs2(*text) : text->toUtf8();
    }
    case Unchanged:
    case ShiftJis:
        break;
    }
    return sjis;
}

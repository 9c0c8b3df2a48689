#include "uploader/support/NameCharset.h"

#include <QString>
#include <cerrno>
#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// iconv(3) as the independent converter the arithmetic is checked against.
QByteArray iconvConvert(const char* to, const char* from, const QByteArray& input)
{
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "iconv_open failed";
    QByteArray output(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    char* out = output.data();
    size_t outLeft = static_cast<size_t>(output.size());
    const size_t rc = ::iconv(cd, &in, &inLeft, &out, &outLeft);
    ::iconv(cd, nullptr, nullptr, &out, &outLeft); // the final shift back
    ::iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        return "iconv failed";
    output.resize(out - output.data());
    return output;
}

QByteArray sjisOf(const QString& text)
{
    return iconvConvert("CP932", "UTF-8", text.toUtf8());
}

// Our ISO-2022-JP writes half-width katakana bytes unchanged after ESC ( I;
// the ISO-2022-JP-3 decoder of iconv expects them in 0x21..0x5F.
QByteArray kanaToSevenBit(const QByteArray& bytes)
{
    QByteArray out;
    bool kana = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\033') {
            kana = bytes.mid(i, 3) == "\033(I";
            out.append(bytes.mid(i, 3));
            i += 2;
            continue;
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        out.append(kana && b >= 0xA1 && b <= 0xDF ? static_cast<char>(b - 0x80) : bytes[i]);
    }
    return out;
}

struct NameCase
{
    const char* name;
    QString text; // the file name
    QString
        expected; // what it should read as: the black square for pairs without a JIS X 0208 form
};

const NameCase Names[] = {
    {"kanji", QStringLiteral("日本語の写真.jpg"), QStringLiteral("日本語の写真.jpg")},
    {"kana", QStringLiteral("かなカナー.jpg"), QStringLiteral("かなカナー.jpg")},
    {"half-width katakana", QStringLiteral("ｶﾒﾗ.jpg"), QStringLiteral("ｶﾒﾗ.jpg")},
    {"mixed runs", QStringLiteral("a日ｶb本ｷ.jpg"), QStringLiteral("a日ｶb本ｷ.jpg")},
    {"symbols and full-width letters", QStringLiteral("○△Ａ１.jpg"), QStringLiteral("○△Ａ１.jpg")},
    {"row 84, the last kanji", QStringLiteral("堯槇遙瑤凜熙"), QStringLiteral("堯槇遙瑤凜熙")},
    {"NEC special row", QStringLiteral("x①y.jpg"), QStringLiteral("x■y.jpg")},
    {"IBM extension", QStringLiteral("ⅰ纊.jpg"), QStringLiteral("■■.jpg")},
};

} // namespace

TEST(NameCharset, EucJpMatchesIconv)
{
    for (const NameCase& c : Names) {
        const QByteArray sjis = sjisOf(c.text);
        const QByteArray converted = NameCharset::ConvertName(sjis, NameCharset::EucJp);
        EXPECT_EQ(converted, iconvConvert("EUC-JP", "UTF-8", c.expected.toUtf8())) << c.name;
        EXPECT_EQ(QString::fromUtf8(iconvConvert("UTF-8", "EUC-JP", converted)), c.expected)
            << c.name;
    }
}

TEST(NameCharset, Iso2022JpDecodesLikeTheOriginal)
{
    for (const NameCase& c : Names) {
        const QByteArray converted =
            NameCharset::ConvertName(sjisOf(c.text), NameCharset::Iso2022Jp);
        const QByteArray decoded =
            iconvConvert("UTF-8", "ISO-2022-JP-3", kanaToSevenBit(converted));
        EXPECT_EQ(QString::fromUtf8(decoded), c.expected) << c.name;
        for (const char byte : converted) {
            const auto b = static_cast<unsigned char>(byte);
            EXPECT_TRUE(b < 0x80 || (b >= 0xA1 && b <= 0xDF)) << c.name;
        }
    }
}

TEST(NameCharset, Iso2022JpEscapes)
{
    struct Case
    {
        const char* name;
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"kanji then ASCII returns with ESC ( J", QStringLiteral("日a"), "\033$BF|\033(Ja"},
        {"an open run is closed at the end", QStringLiteral("a日"), "a\033$BF|\033(J"},
        {"kana bytes unchanged after ESC ( I", QStringLiteral("ｱｲ"), "\033(I\xB1\xB2\033(J"},
        {"kanji to kana", QStringLiteral("日ｱ"), "\033$BF|\033(I\xB1\033(J"},
        {"no form is the black square", QStringLiteral("①"), "\033$B\"#\033(J"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameCharset::ConvertName(sjisOf(c.text), NameCharset::Iso2022Jp), c.bytes)
            << c.name;
}

TEST(NameCharset, UnicodeTargetsAndUnchangedCodes)
{
    const QString name = QStringLiteral("日本ｶ.jpg");
    const QByteArray sjis = sjisOf(name);
    EXPECT_EQ(NameCharset::ConvertName(sjis, NameCharset::Utf8), name.toUtf8());
    EXPECT_EQ(NameCharset::ConvertName(sjis, NameCharset::Ucs2),
              iconvConvert("UTF-16LE", "UTF-8", name.toUtf8()));
    EXPECT_EQ(NameCharset::ConvertName(sjis, NameCharset::Unchanged), sjis);
    EXPECT_EQ(NameCharset::ConvertName(sjis, NameCharset::ShiftJis), sjis);
    EXPECT_EQ(NameCharset::ConvertName("a", NameCharset::Ucs2), QByteArray("a"));
    EXPECT_EQ(NameCharset::ConvertName("", NameCharset::EucJp), QByteArray());
}

TEST(NameCharset, CharsetTexts)
{
    EXPECT_EQ(NameCharset::fromCharset(QStringLiteral("EUC")), NameCharset::EucJp);
    EXPECT_EQ(NameCharset::fromCharset(QStringLiteral("Jis")), NameCharset::Iso2022Jp);
    EXPECT_EQ(NameCharset::fromCharset(QStringLiteral("ucs2")), NameCharset::Ucs2);
    EXPECT_EQ(NameCharset::fromCharset(QStringLiteral("UTF8")), NameCharset::Utf8);
    EXPECT_EQ(NameCharset::fromCharset(QStringLiteral("sjis")), NameCharset::Unchanged);
    EXPECT_EQ(NameCharset::fromCharset(QStringLiteral("utf-8")), NameCharset::Unchanged);
    EXPECT_EQ(NameCharset::fromCharset(QString()), NameCharset::Unchanged);
}

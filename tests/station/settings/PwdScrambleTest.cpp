/*
 * Pins Pwd_Scramble's mode handling and a few known outputs, then checks that "RESET" reverses
 * "SET" for every character up to U+30FF.
 */
#include "station/settings/PwdScramble.h"

#include <gtest/gtest.h>

TEST(PwdScramble, ModesAndKnownTexts)
{
    struct Case
    {
        const char* mode;
        QString text;
        QString expected;
    };
    // The mode is matched without regard to case. An unknown or empty mode gives an empty string
    // rather than the input, and the Japanese text passes through unchanged.
    const Case cases[] = {
        {"SET", QStringLiteral("abc"), QStringLiteral("OPQ")},
        {"RESET", QStringLiteral("OPQ"), QStringLiteral("abc")},
        {"set", QStringLiteral("abc"), QStringLiteral("OPQ")},
        {"Reset", QStringLiteral("OPQ"), QStringLiteral("abc")},
        {"SET", QStringLiteral("4"), QStringLiteral("\"")},
        {"SET", QStringLiteral(" "), QStringLiteral("m")},
        {"RESET", QStringLiteral("m"), QStringLiteral(" ")},
        {"SET", QStringLiteral("~"), QStringLiteral("l")},
        {"SET", QStringLiteral("パス"), QStringLiteral("パス")},
        {"SET", QStringLiteral(""), QStringLiteral("")},
        {"SCRAMBLE", QStringLiteral("abc"), QStringLiteral("")},
        {"", QStringLiteral("abc"), QStringLiteral("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.text.toStdString());
        EXPECT_EQ(Pwd_Scramble(QString::fromLatin1(c.mode), c.text), c.expected);
    }
}

TEST(PwdScramble, ResetUndoesSetForEveryCharacter)
{
    QString all;
    for (char16_t c = 0; c < 0x3100; ++c)
        all.append(QChar(c));
    const QString scrambled = Pwd_Scramble(QStringLiteral("SET"), all);
    // all starts at code 0, so mid(32, 95) holds exactly the scrambled forms of codes 32 through
    // 126, and each must stay within 32..126.
    for (const QChar c : scrambled.mid(32, 95))
        EXPECT_TRUE(c.unicode() >= 32 && c.unicode() <= 126);
    // The round trip also covers control characters and every code below 0x3100 outside that
    // range.
    EXPECT_EQ(Pwd_Scramble(QStringLiteral("RESET"), scrambled), all);
}

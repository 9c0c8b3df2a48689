// The command line's rules that need no server: which Charset a locale's
// character set stands for.
#include "tools/tovrasend/TovrasendCommand.h"

#include <gtest/gtest.h>

namespace {

// nl_langinfo(CODESET) as glibc and other C libraries spell it.
TEST(TovrasendCommandTest, CharsetOfTheLocale)
{
    struct Case
    {
        const char* codeset;
        const char* charset; // empty: the control's own default
    };
    const Case cases[] = {
        {"UTF-8", "utf8"},     {"utf8", "utf8"},      {"EUC-JP", "euc"}, {"eucJP", "euc"},
        {"SHIFT_JIS", "sjis"}, {"Shift_JIS", "sjis"}, {"CP932", "sjis"}, {"ANSI_X3.4-1968", ""},
        {"ISO-8859-1", ""},    {"EUC-KR", ""},        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TovrasendCommand::charsetOfCodeset(c.codeset), QLatin1String(c.charset))
            << c.codeset;
    }
}

} // namespace

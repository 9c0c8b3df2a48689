/*
 * Checks the per-model camera tables and the helpers that read them. Load_CamTables swaps in one
 * model's pan and tilt tables (21 rows, steps -10 to 10), its zoom list (11 entries) and its speed
 * list (14 entries), all as upper-case hex texts. Hex16_Value reads such a text as a signed 16-bit
 * value, Find_StepRow and Find_NearestRow map a step or a reported position back to a row, and
 * Nibble_Spread turns a position text into the digits sent on the line. The accessors read
 * whatever was loaded last, so each test loads the model it checks first.
 */
#include "camera/Mod_EVI.h"

#include <gtest/gtest.h>

using namespace Mod_EVI;

namespace {

// Expected layout of one model: the pan or tilt row for step s holds s times the spacing, and zoom
// entry s holds s times zoomSpacing for s below 10.
struct ModelShape
{
    const char* model;
    int panSpacing;
    int tiltSpacing;
    // How far the outermost steps (+-10) fall short of the regular spacing.
    int panEndShort;
    int tiltEndShort;
    int zoomSpacing;
    const char* zoomWideEnd;
};

const ModelShape Shapes[] = {
    {"Sony EVI-D30", 88, 30, 0, 0, 0x66, "03FF"},
    {"Sony EVI-G20", 1558, 779, 2, 1, 0x666, "4000"},
};

// Pulls only the two outermost steps toward zero, e.g. G20 pan step -10 gives -15580 + 2 = -15578,
// which is C326 in 16-bit two's complement.
int expectedPosition(int step, int spacing, int endShort)
{
    const int regular = step * spacing;
    if (step == 10)
        return regular - endShort;
    if (step == -10)
        return regular + endShort;
    return regular;
}

// Exactly `digits` characters of 0-9 or A-F, so a lower-case table text fails.
bool isUpperHex(const QString& text, int digits)
{
    if (text.size() != digits)
        return false;
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

} // namespace

// Row r holds step r - 10, so row 0 is step -10 and row 20 is step +10.
TEST(Mod_EVI, TablesFollowEachModelsSpacing)
{
    for (const ModelShape& shape : Shapes) {
        SCOPED_TRACE(shape.model);
        ASSERT_TRUE(Load_CamTables(QString::fromLatin1(shape.model)));
        // ASSERT rather than EXPECT: the row loop below indexes all 21 rows and would read past a
        // shorter table.
        ASSERT_EQ(Pan_Table().size(), 21);
        ASSERT_EQ(Tilt_Table().size(), 21);
        ASSERT_EQ(Zoom_Table().size(), 11);
        ASSERT_EQ(Speed_Table().size(), 14);
        for (int row = 0; row < 21; ++row) {
            const int step = row - 10;
            EXPECT_EQ(Pan_Table()[row].step, QString::number(step));
            EXPECT_EQ(Tilt_Table()[row].step, QString::number(step));
            EXPECT_TRUE(isUpperHex(Pan_Table()[row].position, 4));
            EXPECT_TRUE(isUpperHex(Tilt_Table()[row].position, 4));
            EXPECT_EQ(Hex16_Value(Pan_Table()[row].position),
                      expectedPosition(step, shape.panSpacing, shape.panEndShort))
                << "pan row " << row;
            EXPECT_EQ(Hex16_Value(Tilt_Table()[row].position),
                      expectedPosition(step, shape.tiltSpacing, shape.tiltEndShort))
                << "tilt row " << row;
        }
        // Only entries 0 to 9 follow the spacing, e.g. D30 step 9 is 9 * 0x66 = 918; entry 10 is
        // compared as fixed text below.
        for (int step = 0; step < 10; ++step)
            EXPECT_EQ(Hex16_Value(Zoom_Table()[step]), step * shape.zoomSpacing) << step;
        EXPECT_EQ(Zoom_Table()[10], QString::fromLatin1(shape.zoomWideEnd));
        for (const QString& speed : Speed_Table())
            EXPECT_TRUE(isUpperHex(speed, 2)) << speed.toStdString();
    }
}

// Each model's exact speed bytes, slowest first; the two lists share only their first entry, so a
// stale table would show here.
TEST(Mod_EVI, SpeedTablesHoldEachModelsBytes)
{
    ASSERT_TRUE(Load_CamTables("Sony EVI-D30"));
    EXPECT_EQ(Speed_Table(), QStringList({"01", "02", "04", "06", "08", "0A", "0C", "0E", "0F",
                                          "10", "11", "12", "13", "14"}));
    ASSERT_TRUE(Load_CamTables("Sony EVI-G20"));
    EXPECT_EQ(Speed_Table(), QStringList({"01", "0A", "14", "1C", "27", "2E", "3A", "40", "4D",
                                          "57", "61", "6B", "75", "7F"}));
}

// The G20 tables loaded last must survive every refused name: other case, a trailing space, empty
// and a shortened name all return false and keep C326 in pan row 0 and 27 in speed entry 4.
TEST(Mod_EVI, LoadReplacesTablesOnlyForAnExactModelName)
{
    ASSERT_TRUE(Load_CamTables("Sony EVI-D30"));
    ASSERT_TRUE(Load_CamTables("Sony EVI-G20"));
    EXPECT_EQ(Pan_Table()[0].position, "C326");
    EXPECT_EQ(Zoom_Table()[10], "4000");

    for (const char* other : {"sony evi-d30", "SONY EVI-D30", "Sony EVI-D30 ", "", "EVI-D30"}) {
        EXPECT_FALSE(Load_CamTables(QString::fromLatin1(other))) << other;
        EXPECT_EQ(Pan_Table()[0].position, "C326") << other;
        EXPECT_EQ(Speed_Table()[4], "27") << other;
    }
}

// Nibble_Spread gives each hex digit its own byte: D30 pan -10 is -880, FC90, which spreads to
// 0F0C0900; D30 tilt +10 is 300, 012C, giving 0001020C.
TEST(Mod_EVI, DerivedPositionTexts)
{
    struct Case
    {
        const char* name;
        const char* model;
        const StepTable& (*table)();
        int step;
        const char* spread;
    };
    const Case cases[] = {
        {"D30 pan 0", "Sony EVI-D30", Pan_Table, 0, "00000000"},
        {"D30 pan -10", "Sony EVI-D30", Pan_Table, -10, "0F0C0900"},
        {"D30 tilt 10", "Sony EVI-D30", Tilt_Table, 10, "0001020C"},
        {"G20 tilt -10", "Sony EVI-G20", Tilt_Table, -10, "0E010903"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Load_CamTables(QString::fromLatin1(c.model)));
        const std::optional<int> row = Find_StepRow(c.table(), c.step);
        ASSERT_TRUE(row);
        EXPECT_EQ(Nibble_Spread(c.table()[*row].position), QString::fromLatin1(c.spread));
    }

    ASSERT_TRUE(Load_CamTables("Sony EVI-D30"));
    EXPECT_EQ(Nibble_Spread(Zoom_Table()[10]), "00030F0F");
    EXPECT_EQ(Speed_Table()[4], "08");
    // No row for a step outside -10 to 10, nor for any step in an empty table.
    EXPECT_FALSE(Find_StepRow(Pan_Table(), 11));
    EXPECT_FALSE(Find_StepRow(StepTable(), 0));
    ASSERT_TRUE(Load_CamTables("Sony EVI-G20"));
    EXPECT_EQ(Nibble_Spread(Zoom_Table()[10]), "04000000");
    EXPECT_EQ(Nibble_Spread(""), "");
}

// The nearest row wins and a tie goes to the lower row: D30 pan 0084 is 132, 44 from both step 1
// (88) and step 2 (176), so row 11; 0100 is 256, 8 from step 3's 264, so row 13. Values past
// either end clamp to row 0 or 20, and lower-case text is read too.
TEST(Mod_EVI, NearestRowOfAReportedPosition)
{
    struct Case
    {
        const char* name;
        const char* model;
        const char* table; // "pan", "tilt" or "zoom"
        const char* position;
        int row;
    };
    const Case cases[] = {
        {"D30 pan 0100 is nearer step 3", "Sony EVI-D30", "pan", "0100", 13},
        {"D30 pan 0084 halfway: lower row", "Sony EVI-D30", "pan", "0084", 11},
        {"D30 tilt FFE2 is step -1", "Sony EVI-D30", "tilt", "FFE2", 9},
        {"D30 pan beyond the left end", "Sony EVI-D30", "pan", "8000", 0},
        {"D30 pan beyond the right end", "Sony EVI-D30", "pan", "7FFF", 20},
        {"D30 lower-case reply", "Sony EVI-D30", "pan", "fc90", 0},
        {"D30 zoom wide end", "Sony EVI-D30", "zoom", "03FF", 10},
        {"D30 zoom 0070", "Sony EVI-D30", "zoom", "0070", 1},
        {"G20 tilt FCF5 is step -1", "Sony EVI-G20", "tilt", "FCF5", 9},
        {"G20 zoom 4000", "Sony EVI-G20", "zoom", "4000", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Load_CamTables(QString::fromLatin1(c.model)));
        const QString position = QString::fromLatin1(c.position);
        const QString table = QString::fromLatin1(c.table);
        // The zoom list is a plain QStringList, so the zoom case uses the other Find_NearestRow
        // overload.
        const std::optional<int> row = table == "zoom"  ? Find_NearestRow(Zoom_Table(), position)
                                       : table == "pan" ? Find_NearestRow(Pan_Table(), position)
                                                        : Find_NearestRow(Tilt_Table(), position);
        EXPECT_EQ(row, c.row);
    }
}

// Nothing is returned for text Hex16_Value refuses (empty, five digits, non-hex, a sign, a leading
// space) or for an empty table of either kind.
TEST(Mod_EVI, NearestRowRefusesWhatItCannotCompare)
{
    ASSERT_TRUE(Load_CamTables("Sony EVI-D30"));
    for (const char* bad : {"", "12345", "00G0", "+12", "-1", " 12"})
        EXPECT_FALSE(Find_NearestRow(Pan_Table(), QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(Find_NearestRow(StepTable(), "0000"));
    EXPECT_FALSE(Find_NearestRow(QStringList(), "0000"));
}

// Up to four hex digits in either case, read as two's complement: 8000 is -32768, FFFF is -1, and
// a short "5" is 5; a 0x prefix, a sign or a fifth digit gives nothing.
TEST(Mod_EVI, Hex16ValueReadsSigned16Bit)
{
    struct Case
    {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"FC90", -880},
        {"0370", 880},
        {"4000", 16384},
        {"FFFF", -1},
        {"8000", -32768},
        {"7FFF", 32767},
        {"5", 5},
        {"fed4", -300},
        {"", std::nullopt},
        {"10000", std::nullopt},
        {"0x10", std::nullopt},
        {"-5", std::nullopt},
        {"XYZ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex16_Value(QString::fromLatin1(c.text)), c.value) << c.text;
}

// An unknown model returns false and leaves the three ranges as they were; every name from
// modelNames() overwrites them with pan and tilt -10 to 10 and zoom 0 to 10.
TEST(Mod_EVI, CamRangesForSupportedModelsOnly)
{
    CamRange tilt{1, 2}, pan{3, 4}, zoom{5, 6};
    EXPECT_FALSE(Set_CamRanges("Sony EVI-D31", tilt, pan, zoom));
    EXPECT_EQ(pan, (CamRange{3, 4}));
    for (const QString& model : modelNames()) {
        ASSERT_TRUE(Set_CamRanges(model, tilt, pan, zoom));
        EXPECT_EQ(tilt, (CamRange{-10, 10}));
        EXPECT_EQ(pan, (CamRange{-10, 10}));
        EXPECT_EQ(zoom, (CamRange{0, 10}));
    }
}

/*
 * Holds two camera models' built-in tables as C strings. A successful Load_CamTables copies the
 * chosen model's tables, as Qt strings, into one module-wide LoadedTables, and the four table
 * getters return that object by reference. Pan and tilt rows pair each step from -10 to 10 with a
 * position; zoom and speed are plain lists. Find_StepRow goes from a step to its row, and
 * Find_NearestRow goes from a position the camera reports back to the nearest row; both read
 * positions through Hex16_Value as signed 16-bit numbers. The getters return empty tables until a
 * load succeeds. A reference obtained earlier stays bound to the same object and shows whatever
 * model was loaded last.
 */
#include "camera/Mod_EVI.h"

#include "camera/HexDigit.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace Mod_EVI {

namespace {

// Twenty-one pan and tilt rows, one for each step from -10 to 10, and eleven zoom steps from 0 to
// 10, matching the ranges Set_CamRanges gives the scroll bars.
constexpr int StepRows = 21;
constexpr int ZoomSteps = 11;
constexpr int Speeds = 14;

// One model's tables as string literals; the array sizes fix how many rows stepTable and textList
// produce.
struct ModelTables
{
    std::array<const char*, StepRows> pan;
    std::array<const char*, StepRows> tilt;
    std::array<const char*, ZoomSteps> zoom;
    std::array<const char*, Speeds> speed;
};

// Rows run from step -10 to step 10. The D30 moves in even steps (pan 88,
// tilt 30) and its zoom ends at 03FF, the wide end the camera reports.
const ModelTables EviD30{
    {"FC90", "FCE8", "FD40", "FD98", "FDF0", "FE48", "FEA0", "FEF8", "FF50", "FFA8", "0000",
     "0058", "00B0", "0108", "0160", "01B8", "0210", "0268", "02C0", "0318", "0370"},
    {"FED4", "FEF2", "FF10", "FF2E", "FF4C", "FF6A", "FF88", "FFA6", "FFC4", "FFE2", "0000",
     "001E", "003C", "005A", "0078", "0096", "00B4", "00D2", "00F0", "010E", "012C"},
    {"0000", "0066", "00CC", "0132", "0198", "01FE", "0264", "02CA", "0330", "0396", "03FF"},
    {"01", "02", "04", "06", "08", "0A", "0C", "0E", "0F", "10", "11", "12", "13", "14"},
};

// The G20's outermost steps on each side are 2 (pan) and 1 (tilt) short of
// the regular spacing of 1558 and 779, so they stay within the camera's range.
const ModelTables EviG20{
    {"C326", "C93A", "CF50", "D566", "DB7C", "E192", "E7A8", "EDBE", "F3D4", "F9EA", "0000",
     "0616", "0C2C", "1242", "1858", "1E6E", "2484", "2A9A", "30B0", "36C6", "3CDA"},
    {"E193", "E49D", "E7A8", "EAB3", "EDBE", "F0C9", "F3D4", "F6DF", "F9EA", "FCF5", "0000",
     "030B", "0616", "0921", "0C2C", "0F37", "1242", "154D", "1858", "1B63", "1E6D"},
    {"0000", "0666", "0CCC", "1332", "1998", "1FFE", "2664", "2CCA", "3330", "3996", "4000"},
    {"01", "0A", "14", "1C", "27", "2E", "3A", "40", "4D", "57", "61", "6B", "75", "7F"},
};

// The Qt-string copy that the public getters hand out; each successful Load_CamTables replaces all
// of it.
struct LoadedTables
{
    StepTable pan;
    StepTable tilt;
    QStringList zoom;
    QStringList speed;
};

// A function-local static, created empty on first use, so every getter and every window sees the
// same tables.
LoadedTables& loaded()
{
    static LoadedTables tables;
    return tables;
}

// Row r gets step r - 10, so row 0 is "-10", row 10 is "0" and row 20 is "10"; Find_StepRow
// searches these decimal texts.
StepTable stepTable(const std::array<const char*, StepRows>& positions)
{
    StepTable table;
    table.reserve(StepRows);
    for (int row = 0; row < StepRows; ++row)
        table.append({QString::number(row - 10), QString::fromLatin1(positions[row])});
    return table;
}

// Copies the literals in order, so index i of the list is index i of the array (zoom step i, speed
// entry i).
template <std::size_t N> QStringList textList(const std::array<const char*, N>& texts)
{
    QStringList list;
    list.reserve(int(N));
    for (const char* text : texts)
        list.append(QString::fromLatin1(text));
    return list;
}

// Compares exactly and case-sensitively with the two model texts. It returns null for anything
// else, which Load_CamTables and Set_CamRanges both turn into false.
const ModelTables* tablesOf(const QString& model)
{
    if (model == ModelD30)
        return &EviD30;
    if (model == ModelG20)
        return &EviG20;
    return nullptr;
}

// Both Find_NearestRow overloads use this; positionOf takes the position text out of one row. Rows
// whose text Hex16_Value cannot read are skipped. Example: for a target of 100, rows reading 90
// and 110 are both 10 away, and the earlier row is kept.
template <typename Table, typename PositionOf>
std::optional<int> nearestRow(const Table& table, const QString& position, PositionOf positionOf)
{
    const std::optional<int> target = Hex16_Value(position);
    if (!target || table.isEmpty())
        return std::nullopt;
    // Larger than any distance between two signed 16-bit values (at most 65535), so the first
    // readable row always replaces it.
    int bestDistance = 999999;
    int bestRow = 0;
    for (int row = 0; row < table.size(); ++row) {
        const std::optional<int> value = Hex16_Value(positionOf(table[row]));
        if (!value)
            continue;
        const int distance = std::abs(*value - *target);
        // Strictly greater: on a tie the lower row (the more negative step) stays.
        if (bestDistance > distance) {
            bestDistance = distance;
            bestRow = row;
        }
    }
    return bestRow;
}

} // namespace

const StepTable& Pan_Table()
{
    return loaded().pan;
}
const StepTable& Tilt_Table()
{
    return loaded().tilt;
}
const QStringList& Zoom_Table()
{
    return loaded().zoom;
}
const QStringList& Speed_Table()
{
    return loaded().speed;
}

QStringList modelNames()
{
    return {ModelD30, ModelG20};
}

bool Load_CamTables(const QString& model)
{
    const ModelTables* source = tablesOf(model);
    if (!source)
        return false;
    // All four tables are built before the single assignment, so they change together.
    loaded() = {stepTable(source->pan), stepTable(source->tilt), textList(source->zoom),
                textList(source->speed)};
    return true;
}

bool Set_CamRanges(const QString& model, CamRange& tiltBar, CamRange& panBar, CamRange& zoomBar)
{
    if (!tablesOf(model))
        return false;
    // Both supported models get the same ranges; the model only decides whether they are set at
    // all.
    tiltBar = {-10, 10};
    panBar = {-10, 10};
    zoomBar = {0, 10};
    return true;
}

std::optional<int> Find_StepRow(const StepTable& table, int step)
{
    for (int row = 0; row < table.size(); ++row) {
        bool ok = false;
        // Checking ok stops a step text that is no number from matching step 0, since toInt
        // returns 0 for it.
        if (table[row].step.toInt(&ok) == step && ok)
            return row;
    }
    return std::nullopt;
}

std::optional<int> Find_NearestRow(const StepTable& table, const QString& position)
{
    return nearestRow(table, position, [](const StepRow& row) { return row.position; });
}

std::optional<int> Find_NearestRow(const QStringList& table, const QString& position)
{
    return nearestRow(table, position, [](const QString& entry) { return entry; });
}

QString stepText(int step)
{
    // A negative step already gets its minus from QString::number, so only positive steps need a
    // "+" added.
    if (step == 0)
        return QStringLiteral("±0");
    return step > 0 ? QStringLiteral("+%1").arg(step) : QString::number(step);
}

QString Nibble_Spread(const QString& text)
{
    QString spread;
    // One "0" goes before each character, so four digits become eight.
    spread.reserve(text.size() * 2);
    for (QChar character : text) {
        spread.append(QLatin1Char('0'));
        spread.append(character);
    }
    return spread;
}

std::optional<int> Hex16_Value(const QString& text)
{
    // More than four digits would not fit in 16 bits, so such text is refused rather than cut.
    if (text.isEmpty() || text.size() > 4)
        return std::nullopt;
    uint value = 0;
    for (QChar character : text) {
        const int digit = hexDigit(character);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + uint(digit);
    }
    // Narrowing to 16 bits and then reading the value as signed makes everything from 8000 hex
    // upward negative: "FFFF" is 65535 and becomes -1, while "7FFF" stays 32767.
    return int(int16_t(uint16_t(value)));
}

} // namespace Mod_EVI

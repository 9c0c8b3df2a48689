#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// The camera model tables: turn the panel's coarse steps (pan and tilt -10..10,
// zoom 0..10, 14 speeds) into VISCA position and speed values for the selected
// model, and a position reported by the camera back into the nearest step.
// One module-wide set, shared by both camera windows; whichever loaded last
// defines it.
namespace Mod_EVI {

inline const QString ModelD30 = QStringLiteral("Sony EVI-D30");
inline const QString ModelG20 = QStringLiteral("Sony EVI-G20");

// One row of Pan_Table or Tilt_Table: the step as a decimal text ("-10".."10")
// and the position as four upper-case hex digits.
struct StepRow
{
    QString step;
    QString position;
};
using StepTable = QVector<StepRow>;

// 21 rows (step -10 at row 0) once a model is loaded; empty before.
const StepTable& Pan_Table();
const StepTable& Tilt_Table();
// Zoom_Table: 11 positions indexed by zoom step; Speed_Table: 14 speed bytes as
// two hex digits, indexed by the speed list entry.
const QStringList& Zoom_Table();
const QStringList& Speed_Table();

// The two supported model texts in the order of the panel's model list.
QStringList modelNames();

// Replaces all four tables with those of the model. Model texts are compared
// exactly; any other text leaves the tables as they were and returns false.
bool Load_CamTables(const QString& model);

// The range of one of the panel's scroll bars.
struct CamRange
{
    int minimum = 0;
    int maximum = 0;

    bool operator==(const CamRange&) const = default;
};

// Sets the scroll bars' ranges for a supported model (tilt, then pan, then
// zoom); any other model text changes nothing and returns false.
bool Set_CamRanges(const QString& model, CamRange& tiltBar, CamRange& panBar, CamRange& zoomBar);

// The first row whose step equals `step`, or nothing.
std::optional<int> Find_StepRow(const StepTable& table, int step);

// The row (zoom: index) whose position is nearest to `position`, both read as
// signed 16-bit values; of equally near rows the lower one. Nothing when the
// table is empty or the position is not a hex text.
std::optional<int> Find_NearestRow(const StepTable& table, const QString& position);
std::optional<int> Find_NearestRow(const QStringList& table, const QString& position);

// A pan or tilt step as the camera windows label it: "±0" for 0, "-3" for a
// negative step, "+3" for a positive one.
QString stepText(int step);

// "0" put before every character: "FC90" -> "0F0C0900", the form in which each
// digit of a position travels in the low nibble of its own byte.
QString Nibble_Spread(const QString& text);

// One to four hex digits read as a signed 16-bit number ("FC90" -> -880);
// nothing for any other text.
std::optional<int> Hex16_Value(const QString& text);

} // namespace Mod_EVI

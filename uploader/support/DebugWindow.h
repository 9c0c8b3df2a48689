#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// The plain-text window "Morvik Debug" behind the control's Debug and
// DebugClear methods: one window for the whole process, shared by every
// control, opened by the first Debug call when a display is there. Without a
// display both calls do nothing. Both always succeed.
class DebugWindow
{
public:
    static void DebugWrite(const QVariant& data);
    static void DebugClear();

    // The text one Debug call writes: integers "%d", floating numbers with six
    // decimals, texts as they are, each followed by a line end; a list writes
    // each element by the same rules; other types write nothing.
    static QString format(const QVariant& data);

    // Contents of the window; empty when none is open.
    static QString contents();

    // Overrides the display check (tests on the offscreen platform).
    static void setDisplayOverride(std::optional<bool> available);

    static QString title() { return QStringLiteral("Morvik Debug"); }
};

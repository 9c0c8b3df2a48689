#pragma once

#include <QColor>
#include <cstdint>

// The station's colours are classic BGR values (&HC0C0FF is light red);
// values with the high bit set name a system colour (&H8000000F button face).
class BgrColor
{
public:
    static QColor toQColor(std::uint32_t bgr);
    // Sets a widget's background through its palette and auto-fill, with its
    // text in whichever of black and white reads on it.
    static void applyBackground(class QWidget* widget, std::uint32_t bgr);
    static std::uint32_t background(const class QWidget* widget);
    static QColor readableTextOn(const QColor& background);
};

/*
 * Converts BGR values to QColor. The value applied to a widget is kept as a dynamic property so
 * that background() can return it later; a widget that was never given one reads as button face.
 */
#include "base/ui/BgrColor.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {
constexpr std::uint32_t kSystemColorFlag = 0x80000000u;
constexpr std::uint32_t kButtonFace = 0x8000000Fu;
const char* const kBgrProperty = "halvexBackgroundBgr";
} // namespace

QColor BgrColor::toQColor(std::uint32_t bgr)
{
    // Button face maps to the palette's button colour, and every other system value to the window
    // colour.
    if (bgr & kSystemColorFlag) {
        if (bgr == kButtonFace)
            return QApplication::palette().color(QPalette::Button);
        return QApplication::palette().color(QPalette::Window);
    }
    // The low byte is red: &HC0C0FF gives red 255, green 192 and blue 192.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// Text on a coloured background in black or white, whichever reads better
// (relative luminance as in ITU-R BT.601).
QColor BgrColor::readableTextOn(const QColor& background)
{
    // For that light red: (299*255 + 587*192 + 114*192) / 1000 = 210. That is at least 128, so the
    // text is black.
    const int luminance =
        (299 * background.red() + 587 * background.green() + 114 * background.blue()) / 1000;
    return luminance < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

void BgrColor::applyBackground(QWidget* widget, std::uint32_t bgr)
{
    QPalette palette = widget->palette();
    const QColor color = toQColor(bgr);
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Button, color);
    const QColor text = readableTextOn(color);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    widget->setProperty(kBgrProperty, QVariant::fromValue<qulonglong>(bgr));
}

std::uint32_t BgrColor::background(const QWidget* widget)
{
    const QVariant value = widget->property(kBgrProperty);
    return value.isValid() ? static_cast<std::uint32_t>(value.toULongLong()) : kButtonFace;
}

/*
 * Wraps a checkable QPushButton: its checked state is the value, its text the caption, and m_color
 * is painted as the background through BgrColor; toggled is forwarded as StateChanged.
 */
#include "base/ui/OnOffSwitch.h"

#include "base/ui/BgrColor.h"

OnOffSwitch::OnOffSwitch(QWidget* parent) : QPushButton(parent)
{
    setCheckable(true);
    setColor(m_color);
    connect(this, &QPushButton::toggled, this, &OnOffSwitch::StateChanged);
}

void OnOffSwitch::setValue(bool on)
{
    setChecked(on);
}

void OnOffSwitch::setCaption(const QString& caption)
{
    setText(caption);
}

void OnOffSwitch::showOnOff(bool on)
{
    setValue(on);
    setCaption(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    setColor(on ? 0x0 : 0xE0E0E0);
}

void OnOffSwitch::setColor(std::uint32_t bgr)
{
    m_color = bgr;
    BgrColor::applyBackground(this, bgr);
}

#pragma once

#include <QPushButton>
#include <cstdint>

// A two-state switch with a caption and a colour of its own, as the camera
// windows show the camera's power. A click toggles it; every change of the
// state, by a click or by the program, is reported once.
class OnOffSwitch : public QPushButton
{
    Q_OBJECT

public:
    explicit OnOffSwitch(QWidget* parent = nullptr);

    bool Value() const { return isChecked(); }
    void setValue(bool on);
    QString Caption() const { return text(); }
    void setCaption(const QString& caption);
    // A BGR colour value (&HE0E0E0 is light grey).
    std::uint32_t Color() const { return m_color; }
    void setColor(std::uint32_t bgr);
    // Sets the state and shows it as the camera windows show power: "ON" on
    // black, or "OFF" on light grey.
    void showOnOff(bool on);

signals:
    void StateChanged(bool on);

private:
    std::uint32_t m_color = 0xE0E0E0;
};

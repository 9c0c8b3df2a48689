#pragma once

#include "base/MessageBoxHook.h"

// The serial control's own message boxes. The fallback logs the box and
// answers with its default button, so the core never needs widgets and an
// unattended host never waits for a click; the widget control, or a host
// with windows, makes dialogs the fallback, shown when there is a display.
class Varro6MessageBox
{
public:
    static MessageBoxHook& hook();
    // Shows a box with the control's caption.
    static MessageBoxHook::Answer show(MessageBoxHook::Icon icon, const QString& text);
    // The caption of the control's boxes: the name of its type library.
    static QString caption();
};

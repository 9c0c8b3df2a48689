#pragma once

#include "base/MessageBoxHook.h"

// The serial control's own message boxes. With a display the fallback shows
// a dialog; without one it logs the box and answers with the default
// button, so an unattended host never waits for a click.
class Varro6MessageBox
{
public:
    static MessageBoxHook& hook();
    // Shows a box with the control's caption.
    static MessageBoxHook::Answer show(MessageBoxHook::Icon icon, const QString& text);
    // The caption of the control's boxes: the name of its type library.
    static QString caption();
};

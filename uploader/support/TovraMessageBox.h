#pragma once

#include "base/MessageBoxHook.h"

// The uploader's own message boxes. The fallback logs the box and answers
// with its default button, so the core never needs widgets and an unattended
// station never waits for a click; the control with a panel makes dialogs
// the fallback, shown when there is a display.
class TovraMessageBox
{
public:
    static MessageBoxHook& hook();
};

#pragma once

#include "base/MessageBoxHook.h"

// The uploader's own message boxes. The fallback shows a dialog when there
// is a display and logs the box otherwise, so an unattended station never
// waits for a click.
class TovraMessageBox
{
public:
    static MessageBoxHook& hook();
};

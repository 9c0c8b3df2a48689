#pragma once

#include "base/MessageBoxHook.h"

// The message boxes of the program's own code: the station and its capture
// control. Without a handler they go to the log; the program installs the
// dialog handler at start-up.
class StationMessageBox
{
public:
    static MessageBoxHook& hook();
    // The caption of capture messages.
    static QString applicationTitle();
};

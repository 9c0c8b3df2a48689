#pragma once

#include "base/MessageBoxHook.h"

// A message box as a real dialog when there is a display to show it on; on
// the offscreen platform, or in a program without widgets, the box is logged
// and answered with its default button.
class DialogMessageBox
{
public:
    static MessageBoxHook::Answer show(const MessageBoxHook::Box& box);
    static bool hasDisplay();
};

#pragma once

// Shows the station's message boxes as real dialogs when a display is there;
// on the offscreen platform they stay log lines answered by default.
class DialogMessageBox
{
public:
    static void install();
};

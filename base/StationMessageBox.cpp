#include "base/StationMessageBox.h"

MessageBoxHook& StationMessageBox::hook()
{
    // Built on first use, with the log-and-answer fallback.
    static MessageBoxHook boxes;
    return boxes;
}

QString StationMessageBox::applicationTitle()
{
    return QStringLiteral("HalvexV3");
}

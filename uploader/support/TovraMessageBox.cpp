#include "uploader/support/TovraMessageBox.h"

#include "base/ui/DialogMessageBox.h"

MessageBoxHook& TovraMessageBox::hook()
{
    static MessageBoxHook boxes(DialogMessageBox::show);
    return boxes;
}

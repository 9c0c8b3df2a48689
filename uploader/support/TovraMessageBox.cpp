/*
 * Keeps one MessageBoxHook for the whole process, built on first use.
 */
#include "uploader/support/TovraMessageBox.h"

MessageBoxHook& TovraMessageBox::hook()
{
    static MessageBoxHook boxes;
    return boxes;
}

/*
 * Routes the serial control's message boxes through one hook that every caller shares, and
 * captions each box with the type library's name.
 */
#include "serial/Varro6MessageBox.h"

#include "serial/Varro6TypeInfo.h"

MessageBoxHook& Varro6MessageBox::hook()
{
    static MessageBoxHook boxes;
    return boxes;
}

MessageBoxHook::Answer Varro6MessageBox::show(MessageBoxHook::Icon icon, const QString& text)
{
    return hook().show(icon, caption(), text);
}

QString Varro6MessageBox::caption()
{
    return QString::fromLatin1(Varro6TypeInfo::TypeLibraryName);
}

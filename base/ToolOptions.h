#pragma once

#include <QString>
#include <QStringList>

// The options the station's tools take before their command: --help (-h)
// and --data-dir DIR, read in order up to the first word that is not one.
struct ToolOptions
{
    bool help = false;
    QString dataDirectory;
    // The command and its arguments.
    QStringList command;
    // Why the options cannot be used ("unknown option -x"); empty when they can.
    QString error;

    static ToolOptions parse(const QStringList& arguments, const QString& defaultDataDirectory);
};

/*
 * Reads options off the front of the argument list and keeps the rest as the command.
 */
#include "base/ToolOptions.h"

ToolOptions ToolOptions::parse(const QStringList& arguments, const QString& defaultDataDirectory)
{
    ToolOptions options;
    options.dataDirectory = defaultDataDirectory;
    options.command = arguments;
    // Any word starting with '-' counts as an option, a lone "-" included; ["--data-dir", "/d",
    // "list", "-v"] gives /d and the command ["list", "-v"].
    while (!options.command.isEmpty() && options.command.first().startsWith(QLatin1Char('-'))) {
        const QString option = options.command.takeFirst();
        // Help ends the reading, and what follows stays unread in command.
        if (option == QStringLiteral("--help") || option == QStringLiteral("-h")) {
            options.help = true;
            return options;
        }
        if (option != QStringLiteral("--data-dir") || options.command.isEmpty()) {
            options.error = option == QStringLiteral("--data-dir")
                                ? QStringLiteral("--data-dir needs a directory")
                                : QStringLiteral("unknown option %1").arg(option);
            return options;
        }
        options.dataDirectory = options.command.takeFirst();
    }
    return options;
}

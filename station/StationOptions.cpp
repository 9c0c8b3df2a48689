/*
 * Turns the station's command line into StationOptions and answers the options that end the
 * program before it starts. parse walks the arguments once, setting the action, the live flag and
 * the data directory; the first bad argument stops it with UsageError. The caller then asks
 * answerWithoutRunning whether to print and exit, and uses dataDirectoryPath for a normal run.
 */
#include "station/StationOptions.h"

#include "base/DataDirectory.h"

#include <QDir>
#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text)
{
    // Converts to the locale's 8-bit encoding so the text shows correctly in the terminal. It adds
    // no line break of its own.
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

StationOptions StationOptions::parse(const QStringList& arguments)
{
    StationOptions options;
    // Captures options by reference and returns a copy. Each error path therefore records the
    // action and message in one step and leaves parse at once, so later arguments are never looked
    // at.
    const auto fail = [&options](const QString& error) {
        options.action = Action::UsageError;
        options.error = error;
        return options;
    };
    // Action options overwrite each other, so "--version --help" ends as Help. An unknown option
    // anywhere still turns the whole result into UsageError.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.action = Action::Help;
        } else if (argument == QLatin1String("--version")) {
            options.action = Action::Version;
        } else if (argument == QLatin1String("--live")) {
            options.live = true;
        } else if (argument == QLatin1String("--data-dir")) {
            // The separate form takes the next argument as the directory, even one such as
            // "--live", and ++i skips over it. A missing or empty next argument is an error.
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
                return fail(QStringLiteral("--data-dir needs a directory"));
            options.dataDirectory = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--data-dir="))) {
            // Cuts off the 11-character prefix. "--data-dir=" alone leaves an empty path and
            // fails, and a later --data-dir replaces an earlier one.
            options.dataDirectory = argument.mid(int(qstrlen("--data-dir=")));
            if (options.dataDirectory.isEmpty())
                return fail(QStringLiteral("--data-dir needs a directory"));
        } else {
            return fail(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }
    return options;
}

QString StationOptions::dataDirectoryPath() const
{
    // A relative path is resolved against the working directory at the time of this call, not at
    // the time of parsing.
    return dataDirectory.isEmpty() ? DataDirectory::defaultPath()
                                   : QDir(dataDirectory).absolutePath();
}

QString StationOptions::usage()
{
    return QStringLiteral(
        "Usage: HalvexV3 [--data-dir DIR] [--live]\n"
        "Live web-camera station: takes a picture every period, writes it as a JPEG\n"
        "with point.txt, and uploads both by FTP on the internet channel.\n"
        "\n"
        "  --data-dir DIR  keep settings and pictures in DIR instead of\n"
        "                  $XDG_DATA_HOME/halvex3 (~/.local/share/halvex3)\n"
        "  --live          switch live on after start-up, as the live button does\n"
        "  --version       print the version and exit\n"
        "  --help          print this text and exit\n"
        "\n"
        "Without a display the station runs unseen and logs to standard error; with\n"
        "external control off it then runs as halvex-station, without windows.\n"
        "SIGTERM, SIGINT and SIGHUP close it as its window's close does.\n");
}

QString StationOptions::version()
{
    // HALVEX_VERSION must expand to a string literal, since it is joined to the text at compile
    // time.
    return QStringLiteral("HalvexV3 " HALVEX_VERSION);
}

std::optional<int> StationOptions::answerWithoutRunning() const
{
    // Help and version go to standard output with status 0, and usage errors go to standard error
    // with status 2. Run returns nothing so the caller goes on to start the station.
    switch (action) {
    case Action::Help:
        print(stdout, usage());
        return 0;
    case Action::Version:
        print(stdout, version() + QLatin1Char('\n'));
        return 0;
    case Action::UsageError:
        print(stderr, QStringLiteral("HalvexV3: %1\nTry 'HalvexV3 --help'.\n").arg(error));
        return 2;
    case Action::Run:
        break;
    }
    return std::nullopt;
}

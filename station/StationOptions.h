#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The command line of HalvexV3. Without options the station starts as it
// always did: the data directory of $XDG_DATA_HOME, live off until the live
// button or the schedule switches it on.
struct StationOptions
{
    enum class Action
    {
        Run,
        Help,
        Version,
        UsageError
    };

    Action action = Action::Run;
    // Empty: the default data directory.
    QString dataDirectory;
    // Switch live on after start-up, as a click on "ライブ稼動" would.
    bool live = false;
    // What was wrong with the command line, for UsageError.
    QString error;

    // Arguments without the program name; Qt's own options (-platform ...)
    // are taken off by QApplication before.
    static StationOptions parse(const QStringList& arguments);
    // The data directory to use, absolute: the one given, or the default.
    QString dataDirectoryPath() const;
    static QString usage();
    static QString version();

    // For every action but Run: prints the help, the version or the usage
    // error and gives the exit status. Nothing for Run.
    std::optional<int> answerWithoutRunning() const;
};

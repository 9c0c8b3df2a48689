#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// What one run of a command-line program left: its exit status (-1 when it
// crashed or did not finish within the bound) and its two output streams.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program with no standard input and waits at most timeoutMs for it.
inline ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    process.closeWriteChannel();
    ToolRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = program + QStringLiteral(" did not finish");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

/*
 * Runs NmcliProcess against small shell scripts written as the client into a temporary directory,
 * checking exit status, captured standard output and error, the environment, the time bound with
 * events still flowing, and the splitting of terse output lines.
 */
#include "station/dialup/NmcliProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Writes an executable shell script standing in for the client.
QString script(const QTemporaryDir& dir, const QByteArray& body)
{
    // The script is always named nmcli; an empty path comes back if it cannot be written.
    const QString path = dir.filePath("nmcli");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + body + "\n");
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(NmcliProcessTest, ReportsExitOutputAndLocale)
{
    QTemporaryDir dir;
    const NmcliProcess nmcli(
        script(dir, "echo \"$LC_ALL $*\"; read line && echo got-input; echo oops >&2; exit 4"));
    const NmcliProcess::Result r = nmcli.run({"connection", "up"}, 10000);
    EXPECT_EQ(r.status, NmcliProcess::Result::Finished);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_FALSE(r.ok());
    // C locale, and no standard input to wait on.
    EXPECT_EQ(r.out, "C connection up\n");
    EXPECT_EQ(r.err, "oops\n");
}

TEST(NmcliProcessTest, MissingClientIsNotFound)
{
    const NmcliProcess nmcli("/nonexistent/dir/nmcli");
    EXPECT_EQ(nmcli.run({"general"}, 5000).status, NmcliProcess::Result::NotFound);
}

TEST(NmcliProcessTest, HangingClientIsKilledAtTheBoundWhileEventsFlow)
{
    QTemporaryDir dir;
    // exec replaces the shell with sleep, so the process that must be killed at the bound is the
    // sleep itself.
    const NmcliProcess nmcli(script(dir, "exec sleep 60"));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    const NmcliProcess::Result r = nmcli.run({}, 400);
    EXPECT_EQ(r.status, NmcliProcess::Result::TimedOut);
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_LT(clock.elapsed(), 10000);
    // More than 3 ticks of the 20 ms timer during run shows the wait kept the event loop running.
    EXPECT_GT(ticks, 3);
}

TEST(NmcliProcessTest, SplitsTerseLines)
{
    const struct
    {
        const char* line;
        QStringList fields;
    } rows[] = {
        {"Office PPP:/org/freedesktop/NetworkManager/ActiveConnection/3",
         {"Office PPP", "/org/freedesktop/NetworkManager/ActiveConnection/3"}},
        {"mobile\\:1:x", {"mobile:1", "x"}},
        {"back\\\\slash", {"back\\slash"}},
        {"trailing:", {"trailing", ""}},
        {"", {""}},
    };
    // A backslash escapes a colon or a backslash; a trailing colon gives an empty last field and
    // an empty line one empty field.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(NmcliProcess::splitTerse(QString::fromUtf8(row.line)), row.fields);
    }
}

// The owner's alert command: run without a shell, one at a time and in
// order, the event in its environment, bounded, its output in the log.
#include "station/health/AlertRunner.h"

#include "base/EventLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a temporary directory holding an executable script, and the event log is
// collected into m_log; TearDown gives the sink back, so the capture ends with the test.
class AlertRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // setSink hands back the sink it replaces; it is kept so that TearDown can put it back.
        m_previousSink = EventLog::setSink([this](const QString& line) { m_log << line; });
        m_script = m_dir.filePath(QStringLiteral("alert.sh"));
        QFile script(m_script);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script appends HALVEX_EVENT, HALVEX_SINCE, HALVEX_DETAIL and its first argument as
        // one line to the file named by its second argument, and prints a line that the tests look
        // for in the log. A disk_low event then replaces the shell with a 30 s sleep, which gives
        // the bound test a run that hangs after its line is already written.
        script.write("#!/bin/sh\n"
                     "printf '%s|%s|%s|%s\\n' \"$HALVEX_EVENT\" \"$HALVEX_SINCE\" "
                     "\"$HALVEX_DETAIL\" \"$1\" >> \"$2\"\n"
                     "echo told the owner\n"
                     "[ \"$HALVEX_EVENT\" = disk_low ] && exec sleep 30\n"
                     "exit 0\n");
        script.close();
        // Owner execute permission lets the runner start the script as a program, since no shell
        // is placed in front of it.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override { EventLog::setSink(m_previousSink); }

    // Events are processed in 20 ms slices while waiting, so anything the runner reacts to through
    // the event loop can arrive. The last isIdle is returned, so false means the deadline came
    // first.
    bool waitIdle(AlertRunner& runner, int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (!runner.isIdle() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return runner.isIdle();
    }

    // The lines the script appended, or an empty list when no run ever created the file.
    QStringList recorded() const
    {
        QFile file(m_dir.filePath(QStringLiteral("events")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
    QString m_script;
    QStringList m_log;
    EventLog::Sink m_previousSink;
};

TEST_F(AlertRunnerTest, EachEventRunsTheCommandInOrderWithItsEnvironment)
{
    AlertRunner runner;
    // A quoted argument with a blank and a $ stays one word, no shell sees it.
    runner.setCommand(QStringLiteral("%1 \"a b $HOME\" %2")
                          .arg(m_script, m_dir.filePath(QStringLiteral("events"))));
    // HALVEX_SINCE carries this time without a zone, as "2026-12-13T06:00:00" in the expected
    // lines.
    const QDateTime since(QDate(2026, 12, 13), QTime(6, 0));
    // Both events are queued before any waiting, so their order in the file shows that runs go one
    // at a time, in order. A started fault is named upload_failing, and its end is named
    // upload_recovered.
    runner.alert({FaultBook::Fault::UploadsFailing, true, since, QStringLiteral("接続エラー 111")});
    runner.alert({FaultBook::Fault::UploadsFailing, false, since, QStringLiteral("lasted 3 min")});
    ASSERT_TRUE(waitIdle(runner, 10000));
    EXPECT_EQ(recorded(),
              QStringList(
                  {QStringLiteral("upload_failing|2026-12-13T06:00:00|接続エラー 111|a b $HOME"),
                   QStringLiteral("upload_recovered|2026-12-13T06:00:00|lasted 3 min|a b $HOME")}));
    // Both runs' standard output, "told the owner", reaches the log, once per run.
    EXPECT_EQ(m_log.filter(QStringLiteral("told the owner")).size(), 2);
}

TEST_F(AlertRunnerTest, AMissingProgramIsLoggedAndTheNextEventStillRuns)
{
    AlertRunner runner;
    // The path names nothing, so the start fails, and the single log line is expected to contain
    // both "alert: " and "failed".
    runner.setCommand(m_dir.filePath(QStringLiteral("no-such-program")));
    runner.alert({FaultBook::Fault::CameraLost, true, QDateTime::currentDateTime(), {}});
    ASSERT_TRUE(waitIdle(runner, 5000));
    EXPECT_EQ(m_log.filter(QStringLiteral("alert: ")).filter(QStringLiteral("failed")).size(), 1)
        << m_log.join('\n').toStdString();

    runner.setCommand(QStringLiteral("%1 x %2").arg(m_script, m_dir.filePath("events")));
    runner.alert({FaultBook::Fault::CameraLost, false, QDateTime::currentDateTime(), {}});
    ASSERT_TRUE(waitIdle(runner, 5000));
    // Only the second event ran the script, so the file has exactly one line.
    EXPECT_EQ(recorded().size(), 1);
}

TEST_F(AlertRunnerTest, AnAlertThatHangsIsStoppedAtItsBound)
{
    AlertRunner runner;
    // Runs are bounded to 300 ms, well under the script's 30 s sleep.
    runner.setRunLimit(300);
    runner.setCommand(QStringLiteral("%1 x %2").arg(m_script, m_dir.filePath("events")));
    runner.alert({FaultBook::Fault::DiskLow, true, QDateTime::currentDateTime(), {}});
    runner.alert({FaultBook::Fault::DiskLow, false, QDateTime::currentDateTime(), {}});
    // The 5 s wait ends before the 30 s sleep would, so idle here means that the runner stopped
    // the hung run itself.
    ASSERT_TRUE(waitIdle(runner, 5000));
    EXPECT_EQ(m_log.filter(QStringLiteral("still runs after")).size(), 1)
        << m_log.join('\n').toStdString();
    // The hung run printed its line before sleeping, and the disk_ok run that follows writes the
    // second line.
    EXPECT_EQ(recorded().size(), 2) << "the event after the hung one still runs";
}

TEST_F(AlertRunnerTest, NoCommandRunsNothing)
{
    AlertRunner runner;
    runner.alert({FaultBook::Fault::DiskLow, true, QDateTime::currentDateTime(), {}});
    // With no command set, the runner is idle right after alert, without any event processing.
    EXPECT_TRUE(runner.isIdle());
}

} // namespace

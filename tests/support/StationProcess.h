#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

// HalvexV3 as a service runs it: unseen, on the offscreen platform, with its
// log (standard error) collected as it comes. Killed with the object when a
// test ends early.
class StationProcess
{
public:
    explicit StationProcess(const QString& program) : m_program(program) {}
    ~StationProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start(const QStringList& arguments,
               QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
    {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        m_process.start(m_program, arguments);
        return m_process.waitForStarted(10000);
    }

    // Waits at most timeoutMs for the log to hold text.
    bool waitForLog(const QString& text, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return log().contains(text); }, timeoutMs);
    }

    const QString& log()
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }

    QProcess& process() { return m_process; }

private:
    QString m_program;
    QProcess m_process;
    QString m_log;
};

#pragma once

#include "station/health/FaultBook.h"

#include <QObject>
#include <QProcess>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <memory>

// Tells the owner of each fault's start and end through alert/command: a
// program run without a shell, the event in its environment (HALVEX_EVENT,
// HALVEX_SINCE, HALVEX_DETAIL). One runs at a time, in the order of the
// events, each bounded; its output goes to the log. The live cycle never
// waits for it.
class AlertRunner : public QObject
{
    Q_OBJECT

public:
    static constexpr int RunLimitMs = 30000;
    static constexpr int QueueLimit = 32;
    static constexpr int OutputLimit = 2000;

    explicit AlertRunner(QObject* parent = nullptr);
    ~AlertRunner() override;

    // The program and its arguments, split as a shell splits plain words;
    // empty for none.
    void setCommand(const QString& command) { m_command = command; }
    // Tests shorten the bound.
    void setRunLimit(int ms) { m_limit.setInterval(ms); }
    void alert(const FaultBook::Event& event);

    bool isIdle() const { return !m_process && m_queue.isEmpty(); }

signals:
    // A run ended (for tests and the soak bench).
    void finished(int exitCode);

private:
    void startNext();
    void ended(int exitCode, QProcess::ExitStatus status);
    void logOutput();

    QString m_command;
    QQueue<FaultBook::Event> m_queue;
    std::unique_ptr<QProcess> m_process;
    QString m_running;
    QTimer m_limit;
};

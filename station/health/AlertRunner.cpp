/*
 * Runs the alert command once per fault event, one process at a time. alert queues the event,
 * startNext launches a process with the event in its environment, and ended logs the result, drops
 * the process and starts the next one. The single-shot timer is started with each run and kills a
 * process still going after RunLimitMs (30 s by default). Output is read as it arrives and written
 * to the event log line by line.
 */
#include "station/health/AlertRunner.h"

#include "base/EventLog.h"

#include <QProcessEnvironment>

AlertRunner::AlertRunner(QObject* parent) : QObject(parent)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(RunLimitMs);
    // ended stops the timer, so it fires only for a run still going after the limit; the killed
    // process then reaches ended through its finished signal.
    connect(&m_limit, &QTimer::timeout, this, [this] {
        if (!m_process)
            return;
        EventLog::warning(QStringLiteral("alert: %1 still runs after %2 ms; stopped")
                              .arg(m_running)
                              .arg(m_limit.interval()));
        m_process->kill();
    });
}

AlertRunner::~AlertRunner()
{
    if (m_process) {
        // Disconnected first, so the kill's finished signal cannot call ended on a runner being
        // destroyed; the wait lasts at most one second.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void AlertRunner::alert(const FaultBook::Event& event)
{
    // With no command set the event is not queued, so events from that time are never alerted.
    if (m_command.trimmed().isEmpty())
        return;
    // At most QueueLimit events wait: with 32 already waiting, a new one pushes out the oldest, so
    // the newest are kept.
    if (m_queue.size() >= QueueLimit) {
        const FaultBook::Event dropped = m_queue.dequeue();
        EventLog::warning(QStringLiteral("alert: too many alerts waiting; %1 not sent")
                              .arg(FaultBook::eventName(dropped.fault, dropped.started)));
    }
    m_queue.enqueue(event);
    // While a process runs, ended picks up the queue when it finishes.
    if (!m_process)
        startNext();
}

void AlertRunner::startNext()
{
    if (m_queue.isEmpty())
        return;
    const FaultBook::Event event = m_queue.dequeue();
    // splitCommand splits on spaces and honours quotes, without a shell; the first word is the
    // program, the rest its arguments.
    QStringList words = QProcess::splitCommand(m_command);
    if (words.isEmpty())
        return;
    const QString program = words.takeFirst();
    const QString name = FaultBook::eventName(event.fault, event.started);

    // The program gets the station's environment plus the three event variables; HALVEX_SINCE is
    // the fault's start in ISO 8601.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HALVEX_EVENT"), name);
    environment.insert(QStringLiteral("HALVEX_SINCE"), event.since.toString(Qt::ISODate));
    environment.insert(QStringLiteral("HALVEX_DETAIL"), event.detail);

    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment);
    // Standard error is merged into standard output so both reach logOutput, and standard input is
    // the null device so the program cannot wait for input.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process.get(), &QProcess::readyRead, this, &AlertRunner::logOutput);
    connect(m_process.get(), &QProcess::finished, this, &AlertRunner::ended);
    // A program that cannot start emits no finished signal, so this ends the run itself with -1
    // and a crash status, which logs Qt's start error and moves on to the next event.
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended(-1, QProcess::CrashExit);
    });
    m_running = QStringLiteral("%1 (%2)").arg(program, name);
    m_process->start(program, words);
    m_limit.start();
}

void AlertRunner::logOutput()
{
    // At most OutputLimit bytes per readyRead reach the log; whatever else is buffered is read and
    // dropped, so a chatty program cannot flood the log.
    const QByteArray output = m_process->read(OutputLimit);
    m_process->readAll();
    for (const QByteArray& line : output.split('\n')) {
        if (!line.trimmed().isEmpty())
            EventLog::write(
                QStringLiteral("alert: %1: %2").arg(m_running, QString::fromUtf8(line).trimmed()));
    }
}

void AlertRunner::ended(int exitCode, QProcess::ExitStatus status)
{
    m_limit.stop();
    if (!m_process)
        return;
    // Reads any output still buffered before the process is let go.
    logOutput();
    if (status == QProcess::CrashExit || exitCode != 0) {
        // A failed start reports Qt's error text; any other failure reports the exit code, as
        // "exit code 3".
        const QString why = m_process->error() == QProcess::FailedToStart
                                ? m_process->errorString()
                                : QStringLiteral("exit code %1").arg(exitCode);
        EventLog::warning(QStringLiteral("alert: %1 failed: %2").arg(m_running, why));
    }
    // The process object is still inside its own signal: delete it later.
    m_process->disconnect(this);
    m_process.release()->deleteLater();
    // finished is emitted before the next run starts, with -1 for a program that could not start.
    emit finished(exitCode);
    startNext();
}

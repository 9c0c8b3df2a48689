/*
 * Runs the client as a child process and waits in a local event loop that ends when the process
 * finishes, when it fails to start, or when the single-shot bound fires. The outcome is then
 * classified from the process state in a fixed order: not started, still running after the bound
 * (killed), or exited. splitTerse is independent of run and parses one line of terse output.
 */
#include "station/dialup/NmcliProcess.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace {

// After a kill the process is reaped at once; this only bounds the improbable.
constexpr int ReapTimeoutMs = 2000;

} // namespace

NmcliProcess::NmcliProcess(QString program) : m_program(std::move(program)) {}

NmcliProcess::Result NmcliProcess::run(const QStringList& arguments, int timeoutMs) const
{
    Result result;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());

    QEventLoop loop;
    bool timedOut = false;
    QTimer bound;
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bound, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Only FailedToStart ends the wait here; after the other errors the loop keeps waiting for
    // finished or for the bound.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });

    process.start(m_program, arguments);
    // A start that failed at once leaves the process NotRunning, and the loop is skipped entirely.
    if (process.state() != QProcess::NotRunning) {
        bound.start(timeoutMs);
        loop.exec();
    }

    // This is checked before the time-out, so a client that never started is reported as NotFound
    // and not as TimedOut.
    if (process.error() == QProcess::FailedToStart && process.state() == QProcess::NotRunning) {
        result.status = Result::NotFound;
        return result;
    }
    // The flag alone is not enough: if the client finished just as the bound fired, it is
    // NotRunning and its output is read as usual.
    if (timedOut && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(ReapTimeoutMs);
        result.status = Result::TimedOut;
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.exitCode = process.exitCode();
    result.status =
        process.exitStatus() == QProcess::NormalExit ? Result::Finished : Result::Crashed;
    return result;
}

QStringList NmcliProcess::splitTerse(const QString& line)
{
    QStringList fields;
    QString field;
    // Example: the line a\:b:c gives the fields "a:b" and "c". A '\' at the very end has nothing
    // after it and is kept as it is, and an empty line gives one empty field.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'\\' && i + 1 < line.size()) {
            field += line.at(++i);
        } else if (c == u':') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

#pragma once

#include <QString>
#include <chrono>

// Tells the service manager that started the station how it is: ready once
// its start-up is done, alive while the live chain moves (the watchdog), and
// a line of status. Started by anything else (no NOTIFY_SOCKET), it says
// nothing and costs nothing.
class ServiceNotifier
{
public:
    ServiceNotifier();

    // The manager listens (NOTIFY_SOCKET is set).
    bool isManaged() const { return m_managed; }
    // The manager's watchdog interval, zero when it keeps none.
    std::chrono::microseconds watchdogInterval() const { return m_watchdog; }

    // Start-up is done; said once, later calls only change the status.
    void ready(const QString& status);
    // The live chain made progress: the manager's watchdog is fed.
    void feed();
    void setStatus(const QString& status);
    // The station is closing; the manager waits for it instead of counting
    // the closing run against the watchdog.
    void stopping(const QString& status);

private:
    bool notify(const QByteArray& state);

    bool m_managed = false;
    bool m_readySaid = false;
    bool m_failureSaid = false;
    std::chrono::microseconds m_watchdog{0};
};

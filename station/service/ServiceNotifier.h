#pragma once

#include <QString>
#include <chrono>

class LiveStation;

// Tells the service manager that started the station how it is: ready once
// its start-up is done, alive while the live chain moves (the watchdog), and
// a status line of what it does. Started by anything else (no
// NOTIFY_SOCKET), it says nothing and costs nothing.
class ServiceNotifier
{
public:
    ServiceNotifier();

    // The manager listens (NOTIFY_SOCKET is set).
    bool isManaged() const { return m_managed; }
    // The manager's watchdog interval, zero when it keeps none.
    std::chrono::microseconds watchdogInterval() const { return m_watchdog; }

    // Start-up is done; said once.
    void ready(const LiveStation& live);
    // Feeds the watchdog each time the live chain moves on, and keeps the
    // status line up to date. The notifier must outlive `live`.
    void follow(LiveStation& live);
    // The station is closing; the manager waits for it instead of counting
    // the closing run against the watchdog.
    void stopping();

    // "live on, period 1000 ms; uploads failing": what the status line says.
    static QString statusOf(const LiveStation& live);

private:
    // The live chain made progress.
    void feed(const QString& status);
    bool notify(const QByteArray& state);

    bool m_managed = false;
    bool m_readySaid = false;
    bool m_failureSaid = false;
    std::chrono::microseconds m_watchdog{0};
    QString m_status;
};

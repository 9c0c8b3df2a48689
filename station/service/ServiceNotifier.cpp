#include "station/service/ServiceNotifier.h"

#include "base/EventLog.h"

#include <cstdint>
#include <cstring>
#include <systemd/sd-daemon.h>

namespace {

// A status line is one datagram field: no line break may end it early.
QByteArray statusField(const QString& status)
{
    QString line = status;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return "STATUS=" + line.toUtf8();
}

} // namespace

ServiceNotifier::ServiceNotifier()
{
    m_managed = !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
    if (!m_managed)
        return;
    uint64_t usec = 0;
    // The variables stay: HalvexV3 hands over to halvex-station under the
    // same process id, which must find them too.
    if (sd_watchdog_enabled(0, &usec) > 0)
        m_watchdog = std::chrono::microseconds(usec);
}

void ServiceNotifier::ready(const QString& status)
{
    if (!m_managed)
        return;
    QByteArray state = statusField(status);
    if (!m_readySaid)
        state.prepend("READY=1\n");
    m_readySaid = notify(state) || m_readySaid;
    EventLog::write(m_watchdog.count() > 0 ? QStringLiteral("service manager: ready, watchdog %1 s")
                                                 .arg(double(m_watchdog.count()) / 1e6)
                                           : QStringLiteral("service manager: ready, no watchdog"));
}

void ServiceNotifier::feed()
{
    if (m_watchdog.count() > 0)
        notify("WATCHDOG=1");
}

void ServiceNotifier::setStatus(const QString& status)
{
    if (m_managed)
        notify(statusField(status));
}

void ServiceNotifier::stopping(const QString& status)
{
    if (m_managed)
        notify("STOPPING=1\n" + statusField(status));
}

bool ServiceNotifier::notify(const QByteArray& state)
{
    const int result = sd_notify(0, state.constData());
    // Said once: a manager that went away is not news every second.
    if (result < 0 && !m_failureSaid) {
        m_failureSaid = true;
        EventLog::warning(QStringLiteral("service manager: notification not sent: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(-result))));
    }
    return result > 0;
}

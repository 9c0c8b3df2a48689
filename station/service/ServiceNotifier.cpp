/*
 * Talks to the service manager through sd_notify. The constructor learns from the environment
 * whether anyone listens and how often the watchdog wants a sign; ready() says READY, follow()
 * ties each chainProgressed of the live station to feed(), and stopping() says STOPPING. Every
 * message goes through notify(), which warns of a failed send only the first time. feed() sends a
 * status line built by statusOf only when it differs from the last one kept.
 */
#include "station/service/ServiceNotifier.h"

#include "base/EventLog.h"
#include "base/WindowTimer.h"
#include "station/core/LiveStation.h"

#include <QStringList>
#include <cstdint>
#include <cstring>
#include <systemd/sd-daemon.h>

namespace {

// A status line is one datagram field: no line break may end it early.
QByteArray statusField(const QString& status)
{
    QString line = status;
    // Example: "a\nb" becomes "STATUS=a b".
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

QString ServiceNotifier::statusOf(const LiveStation& live)
{
    const StationState& state = live.state();
    QString status = state.LIVE_Running == 1
                         ? QStringLiteral("live on, period %1 ms").arg(live.Timer2->Interval())
                         : QStringLiteral("live off");
    QStringList faults;
    // Active faults are listed in the order of their numbers, from 0 up to FaultCount - 1.
    for (int i = 0; i < FaultBook::FaultCount; ++i) {
        const auto fault = static_cast<FaultBook::Fault>(i);
        if (state.faults.isActive(fault))
            faults << FaultBook::words(fault);
    }
    if (!faults.isEmpty())
        status += QStringLiteral("; ") + faults.join(QStringLiteral(", "));
    return status;
}

void ServiceNotifier::ready(const LiveStation& live)
{
    if (!m_managed || m_readySaid)
        return;
    m_status = statusOf(live);
    // m_readySaid is set only when sd_notify reports a send, so a READY that failed is tried again
    // on the next call.
    m_readySaid = notify("READY=1\n" + statusField(m_status));
    EventLog::write(m_watchdog.count() > 0 ? QStringLiteral("service manager: ready, watchdog %1 s")
                                                 .arg(double(m_watchdog.count()) / 1e6)
                                           : QStringLiteral("service manager: ready, no watchdog"));
}

void ServiceNotifier::follow(LiveStation& live)
{
    // The lambda holds `this` and `live`, hence the lifetime rule of follow(); with `live` as the
    // context object the connection ends when `live` is destroyed.
    if (m_managed)
        QObject::connect(&live, &LiveStation::chainProgressed, &live,
                         [this, &live] { feed(statusOf(live)); });
}

void ServiceNotifier::feed(const QString& status)
{
    QByteArrayList fields;
    if (m_watchdog.count() > 0)
        fields << "WATCHDOG=1";
    if (status != m_status) {
        m_status = status;
        fields << statusField(status);
    }
    // With no watchdog and an unchanged status nothing is sent at all.
    if (!fields.isEmpty())
        notify(fields.join('\n'));
}

void ServiceNotifier::stopping()
{
    if (m_managed)
        notify("STOPPING=1\n" + statusField(QStringLiteral("closing")));
}

bool ServiceNotifier::notify(const QByteArray& state)
{
    // sd_notify returns a negated errno code on failure, hence strerror(-result), and zero when
    // there is no socket to send to.
    const int result = sd_notify(0, state.constData());
    // Said once: a manager that went away is not news every second.
    if (result < 0 && !m_failureSaid) {
        m_failureSaid = true;
        EventLog::warning(QStringLiteral("service manager: notification not sent: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(-result))));
    }
    // Only a positive result counts as sent; zero and errors both give false.
    return result > 0;
}

#include "station/dialup/RasDialer.h"

#include "base/EventLog.h"
#include "station/dialup/RasError.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>

namespace {

// After its own wait, nmcli gets this long to report before it is killed.
constexpr int DialGraceMs = 2000;
// Deactivation wait passed to nmcli; the command bound covers it.
constexpr int DownWaitSeconds = 10;

struct Credentials
{
    const char* type;
    const char* userSetting;
    const char* passwordSetting;
};

// The connection types that dial with a user name and password, and where
// NetworkManager keeps them.
constexpr Credentials credentialSettings[] = {
    {"gsm", "gsm.username", "gsm.password"},
    {"cdma", "cdma.username", "cdma.password"},
    {"pppoe", "pppoe.username", "pppoe.password"},
    {"vpn", "vpn.user-name", "vpn.secrets.password"},
};

const Credentials* credentialsFor(const QString& type)
{
    for (const Credentials& c : credentialSettings) {
        if (type == QLatin1String(c.type))
            return &c;
    }
    return nullptr;
}

QString firstLine(const QByteArray& out)
{
    const QString text = QString::fromUtf8(out);
    return text.left(text.indexOf(u'\n'));
}

// A value printed by "nmcli -g": one field, with ':' and '\' escaped.
QString getValue(const QByteArray& out)
{
    return NmcliProcess::splitTerse(firstLine(out)).join(u':');
}

// The number at the end of an active connection's object path: a small,
// nonzero, stable handle for as long as the connection is up.
quint32 handleOf(const QString& activePath)
{
    static const QRegularExpression number(QStringLiteral("/ActiveConnection/(\\d+)$"));
    const QRegularExpressionMatch match = number.match(activePath);
    const quint32 handle = match.hasMatch() ? match.captured(1).toUInt() : 0;
    return handle != 0 ? handle : 1;
}

} // namespace

RasDialer::RasDialer(QObject* parent) : RasDialer(Options(), parent) {}

RasDialer::RasDialer(const Options& options, QObject* parent)
    : QObject(parent), m_options(options), m_nmcli(options.program)
{
    RefreshEntries();
}

QString RasDialer::EnumEntries(int Index) const
{
    return Index >= 0 && Index < m_entries.size() ? m_entries.at(Index) : QString();
}

quint32 RasDialer::RefreshEntries()
{
    const NmcliProcess::Result result =
        nmcli({"-t", "-e", "yes", "-f", "NAME", "connection", "show"});
    m_entries.clear();
    if (result.ok()) {
        const QStringList lines = QString::fromUtf8(result.out).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines)
            m_entries << NmcliProcess::splitTerse(line).value(0);
    }
    m_entryCount = static_cast<int>(m_entries.size());
    m_entries << QString();
    return RasError::fromNmcli(result);
}

quint32 RasDialer::Dialup()
{
    const quint32 code = activate();
    if (code != RasError::Success) {
        EventLog::warning(QStringLiteral("Dial-up \"%1\" failed: %2 %3")
                              .arg(m_entry)
                              .arg(code)
                              .arg(RasError::text(code)));
        // A synchronous dial that failed may have left NetworkManager still
        // trying; take it down so the next dial finds the line free.
        if (m_parentWindow == 0) {
            if (m_activationTried)
                nmcli(
                    {"-w", QString::number(DownWaitSeconds), "connection", "down", "id", m_entry});
            settle();
            forgetActive();
        }
        emit ConnectError(code);
        return code;
    }
    EventLog::write(QStringLiteral("Dial-up \"%1\" connected").arg(m_entry));
    if (m_parentWindow == 0)
        emit ConnectComplete();
    return code;
}

quint32 RasDialer::activate()
{
    m_activationTried = false;
    if (m_entry.isEmpty()) {
        // Without a name there is nothing to look up; still tell a missing client apart.
        nmcli({"--version"});
        return m_clientMissing ? RasError::PortNotAvailable : RasError::CannotFindPhonebookEntry;
    }
    const NmcliProcess::Result typeResult =
        nmcli({"-g", "connection.type", "connection", "show", "id", m_entry});
    if (!typeResult.ok())
        return RasError::fromNmcli(typeResult);
    const QString type = getValue(typeResult.out);
    const quint32 userCode = applyUserName(type);
    if (userCode != RasError::Success)
        return userCode;

    QStringList arguments{
        "-t",         "-w", QString::number(qMax(1, (m_options.dialTimeoutMs + 999) / 1000)),
        "connection", "up", "id",
        m_entry};
    // The password goes to nmcli in a file only this user can read, never on
    // its command line, which every user of the machine can see.
    QTemporaryFile secrets;
    const Credentials* settings = credentialsFor(type);
    if (!m_password.isEmpty() && settings) {
        if (m_password.contains(u'\n') || m_password.contains(u'\r'))
            return RasError::InvalidParameter;
        if (!secrets.open())
            return RasError::Unknown;
        secrets.write(QByteArray(settings->passwordSetting) + ':' + m_password.toUtf8() + '\n');
        if (!secrets.flush())
            return RasError::Unknown;
        arguments << "passwd-file" << secrets.fileName();
    }
    m_activationTried = true;
    const NmcliProcess::Result up = run(arguments, m_options.dialTimeoutMs + DialGraceMs);
    const quint32 code = RasError::fromNmcli(up);
    if (code != RasError::Success)
        return code;

    static const QRegularExpression path(QStringLiteral("(/org/freedesktop/NetworkManager/"
                                                        "ActiveConnection/\\d+)"));
    const QRegularExpressionMatch match = path.match(QString::fromUtf8(up.out));
    if (match.hasMatch())
        rememberActive(match.captured(1), m_entry);
    else if (!SeekEnumConns(m_entry, true))
        rememberActive(QString(), m_entry);
    return RasError::Success;
}

// The user name is not a secret: when it differs from the one stored with the
// connection, the connection is changed to use it.
quint32 RasDialer::applyUserName(const QString& type)
{
    const Credentials* settings = credentialsFor(type);
    if (m_userId.isEmpty() || !settings)
        return RasError::Success;
    const QString setting = QLatin1String(settings->userSetting);
    const NmcliProcess::Result stored = nmcli({"-g", setting, "connection", "show", "id", m_entry});
    if (!stored.ok())
        return RasError::fromNmcli(stored);
    if (getValue(stored.out) == m_userId)
        return RasError::Success;
    return RasError::fromNmcli(nmcli({"connection", "modify", "id", m_entry, setting, m_userId}));
}

quint32 RasDialer::HangUp()
{
    quint32 code = RasError::InvalidHandle;
    if (m_connection != 0) {
        const QStringList target = m_activePath.isEmpty() ? QStringList{"id", m_activeEntry}
                                                          : QStringList{"apath", m_activePath};
        const NmcliProcess::Result down = nmcli(
            QStringList{"-w", QString::number(DownWaitSeconds), "connection", "down"} + target);
        code = RasError::fromNmcli(down);
        // A connection that is already gone is as hung up as it gets.
        if (code == RasError::CannotFindPhonebookEntry)
            code = RasError::Success;
        EventLog::write(QStringLiteral("Dial-up \"%1\" hung up: %2").arg(m_activeEntry).arg(code));
    }
    settle();
    forgetActive();
    return code;
}

QString RasDialer::ErrMsg(quint32 RasErr)
{
    return RasError::text(RasErr);
}

bool RasDialer::SeekEnumConns(const QString& Entry, bool SetProp)
{
    const NmcliProcess::Result result =
        nmcli({"-t", "-e", "yes", "-f", "NAME,ACTIVE-PATH", "connection", "show", "--active"});
    if (!result.ok())
        return false;
    const QStringList lines = QString::fromUtf8(result.out).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = NmcliProcess::splitTerse(line);
        if (fields.value(0) != Entry)
            continue;
        if (SetProp) {
            m_entry = nullIfEmpty(fields.value(0));
            rememberActive(fields.value(1), fields.value(0));
        }
        return true;
    }
    return false;
}

void RasDialer::rememberActive(const QString& activePath, const QString& entry)
{
    m_activePath = activePath;
    m_activeEntry = entry;
    m_connection = handleOf(activePath);
}

void RasDialer::forgetActive()
{
    m_activePath.clear();
    m_activeEntry.clear();
    m_connection = 0;
}

void RasDialer::settle()
{
    if (m_options.settleDelayMs <= 0)
        return;
    QEventLoop loop;
    // A precise timer: a coarse one may end the pause a little early.
    QTimer::singleShot(m_options.settleDelayMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

NmcliProcess::Result RasDialer::nmcli(const QStringList& arguments)
{
    return run(arguments, m_options.commandTimeoutMs);
}

NmcliProcess::Result RasDialer::run(const QStringList& arguments, int timeoutMs)
{
    NmcliProcess::Result result = m_nmcli.run(arguments, timeoutMs);
    m_clientMissing = result.status == NmcliProcess::Result::NotFound;
    return result;
}

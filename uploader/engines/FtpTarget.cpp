#include "uploader/engines/FtpTarget.h"

#include <QList>

namespace {

void splitLogin(const QByteArray& text, QByteArray& user, QByteArray& password)
{
    // Only the first colon splits, so "id :p:w" gives user "id" and password "p:w".
    const int colon = text.indexOf(':');
    if (colon < 0) {
        user = FtpTarget::trimmedLogin(text);
        password.clear();
        return;
    }
    user = FtpTarget::trimmedLogin(text.left(colon));
    password = FtpTarget::trimmedLogin(text.mid(colon + 1));
}

// Both bounds are inclusive; a text toInt cannot read, such as "" or "12a", gives nothing.
std::optional<int> numberField(const QByteArray& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

QByteArray FtpTarget::trimmedLogin(const QByteArray& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.mid(begin, end - begin);
}

bool FtpTarget::breaksCommandLine(const QByteArray& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

std::optional<FtpTarget> FtpTarget::parse(const QByteArray& url, const QByteArray& auth,
                                          int defaultTimeoutSeconds)
{
    FtpTarget target;
    target.timeoutSeconds = defaultTimeoutSeconds;
    QByteArray rest = url.mid(6);

    const int slash = rest.indexOf('/');
    if (slash >= 0) {
        target.directory = rest.mid(slash + 1);
        rest.truncate(slash);
    }

    // The login part ends at the last "@" so that a password may hold one.
    const int at = rest.lastIndexOf('@');
    if (at >= 0) {
        splitLogin(rest.left(at), target.user, target.password);
        rest = rest.mid(at + 1);
    } else if (!auth.isEmpty()) {
        splitLogin(auth, target.user, target.password);
    }
    // Anonymous only when neither the URL nor Auth gives a login: "@host" yields an empty user and
    // keeps it.
    if (target.user.isEmpty() && at < 0 && auth.isEmpty()) {
        target.user = "anonymous";
        target.password.clear();
    }

    // "host:2121:60" gives port 2121 and a 60 second time-out; a fourth field makes the parse
    // fail.
    const QList<QByteArray> fields = rest.split(':');
    target.host = fields.value(0).trimmed();
    if (target.host.isEmpty() || fields.size() > 3)
        return std::nullopt;
    if (fields.size() > 1) {
        const auto port = numberField(fields[1].trimmed(), 1, 65535);
        if (!port)
            return std::nullopt;
        target.port = *port;
    }
    if (fields.size() > 2) {
        // The time-out may be at most 24 * 3600 = 86400 seconds, one day.
        const auto timeout = numberField(fields[2].trimmed(), 1, 24 * 3600);
        if (!timeout)
            return std::nullopt;
        target.timeoutSeconds = *timeout;
    }
    if (breaksCommandLine(target.user) || breaksCommandLine(target.password) ||
        breaksCommandLine(target.directory) || breaksCommandLine(target.host))
        return std::nullopt;
    return target;
}

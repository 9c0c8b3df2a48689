/*
 * Gives the texts of the error codes and maps a client run onto a code. The process status is
 * checked first, then exit code 0, then signs that the service is down, then specific exit codes,
 * then keywords in standard error. An activation failure that matches nothing else falls back to
 * the device error.
 */
#include "station/dialup/RasError.h"

namespace {

// Only the text is lowered, so each word passed in must already be lower case to match.
bool mentions(const QByteArray& text, const char* word)
{
    return text.toLower().contains(word);
}

// nmcli's documented exit codes.
enum NmcliExit
{
    InvalidInput = 2,
    WaitExpired = 3,
    ActivationFailed = 4,
    NotRunning = 8,
    NotFound = 10,
};

} // namespace

QString RasError::text(quint32 code)
{
    switch (code) {
    case InvalidHandle:
        return QStringLiteral("The handle is invalid.");
    case InvalidParameter:
        return QStringLiteral("The parameter is incorrect.");
    case CannotFindPhonebookEntry:
        return QStringLiteral(
            "The system could not find the phone book entry for this connection.");
    case PortNotAvailable:
        return QStringLiteral("The modem (or other connecting device) is already in use or is "
                              "not configured properly.");
    case Unknown:
        return QStringLiteral("An unknown error has occurred.");
    case RequestTimeout:
        return QStringLiteral("The request has timed out.");
    case FromDevice:
        return QStringLiteral("The modem (or other connecting device) has reported an error.");
    case AuthenticationFailure:
        return QStringLiteral("Access was denied because the username and/or password was "
                              "invalid on the domain.");
    case ServiceCannotStart:
        return QStringLiteral("The remote access service could not start.");
    default:
        return QString();
    }
}

quint32 RasError::fromNmcli(const NmcliProcess::Result& result)
{
    // Only a Finished run goes on to the exit code; for example, a run killed at the bound maps
    // straight to RequestTimeout (638).
    switch (result.status) {
    case NmcliProcess::Result::NotFound:
        return PortNotAvailable;
    case NmcliProcess::Result::TimedOut:
        return RequestTimeout;
    case NmcliProcess::Result::Crashed:
        return Unknown;
    case NmcliProcess::Result::Finished:
        break;
    }
    if (result.exitCode == 0)
        return Success;
    const QByteArray& err = result.err;
    // The client exits with 1 when it cannot even reach the daemon.
    if (result.exitCode == NotRunning || mentions(err, "networkmanager is not running") ||
        mentions(err, "could not create nmclient"))
        return ServiceCannotStart;
    // The service check comes first, so exit code 8 has already become 711 by this point.
    switch (result.exitCode) {
    case InvalidInput:
        return InvalidParameter;
    case WaitExpired:
        return RequestTimeout;
    case NotFound:
        return CannotFindPhonebookEntry;
    default:
        break;
    }
    // The keywords are checked only for exit codes not handled above. With exit 4, a message
    // mentioning secrets gives 691, one mentioning a device gives 633, and any other gives 651.
    // Any other unhandled code gives 635.
    if (mentions(err, "secrets") || mentions(err, "password") || mentions(err, "authenticat"))
        return AuthenticationFailure;
    if (mentions(err, "device"))
        return PortNotAvailable;
    return result.exitCode == ActivationFailed ? FromDevice : Unknown;
}

#pragma once

#include "station/dialup/NmcliProcess.h"

#include <QString>
#include <QtGlobal>

// The remote access error codes this station reports, their texts, and how an
// outcome of the NetworkManager client maps onto them, so callers see the same
// codes a dial-up service has always given.
class RasError
{
public:
    enum Code : quint32
    {
        Success = 0,
        InvalidHandle = 6,
        InvalidParameter = 87,
        CannotFindPhonebookEntry = 623,
        PortNotAvailable = 633,
        Unknown = 635,
        RequestTimeout = 638,
        FromDevice = 651,
        AuthenticationFailure = 691,
        ServiceCannotStart = 711,
    };

    // Empty for a code without a text, as the service gives none for it.
    static QString text(quint32 code);

    // A missing client means no device to dial with at all (633); a client
    // that cannot reach NetworkManager means the service is down (711).
    static quint32 fromNmcli(const NmcliProcess::Result& result);
};

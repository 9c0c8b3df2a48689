/*
 * Resolves a host name to one IPv4 address with the asynchronous resolver, polling every 20 ms
 * until a deadline and running the caller's event pump between polls. A look-up still running at
 * the deadline is cancelled or waited out before the request block on the stack goes away, and it
 * reports TimedOutError.
 */
#include "uploader/control/HostLookup.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netdb.h>

HostLookup::Outcome HostLookup::lookup(const QString& host, int timeoutMs,
                                       const std::function<void()>& pumpEvents)
{
    Outcome outcome;
    const QByteArray name = host.toUtf8();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    gaicb request{};
    request.ar_name = name.constData();
    request.ar_request = &hints;
    gaicb* list[1] = {&request};
    // A request that cannot be queued also reports TimedOutError.
    if (::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
        outcome.error = TimedOutError;
        return outcome;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A timeout of 10000 ms gives at most about 500 polls, each waiting up to 20 ms after
    // pumpEvents returns.
    while (::gai_error(&request) == EAI_INPROGRESS && Clock::now() < deadline) {
        if (pumpEvents)
            pumpEvents();
        const timespec step{0, 20 * 1000 * 1000};
        ::gai_suspend(list, 1, &step);
    }
    const int status = ::gai_error(&request);
    if (status == EAI_INPROGRESS) {
        // The look-up runs on in the resolver's thread; it must end before
        // its request block goes away.
        if (::gai_cancel(&request) != EAI_CANCELED) {
            // This wait has no bound when the cancel did not take.
            while (::gai_error(&request) == EAI_INPROGRESS)
                ::gai_suspend(list, 1, nullptr);
        }
        if (request.ar_result)
            ::freeaddrinfo(request.ar_result);
        outcome.error = TimedOutError;
        return outcome;
    }
    if (status != 0 || !request.ar_result) {
        outcome.error = 11001;
        return outcome;
    }
    outcome.address =
        ntohl(reinterpret_cast<sockaddr_in*>(request.ar_result->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(request.ar_result);
    return outcome;
}

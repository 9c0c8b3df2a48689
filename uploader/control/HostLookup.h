#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// A host-name look-up (IPv4) that the caller can bound in time while its own
// events keep running, for the page-address check of the security question.
class HostLookup
{
public:
    struct Outcome
    {
        std::optional<std::uint32_t> address; // host byte order
        int error = 0;                        // look-up error when no address
    };

    // Waits at most timeoutMs; between polls runs pumpEvents when given.
    static Outcome lookup(const QString& host, int timeoutMs,
                          const std::function<void()>& pumpEvents = {});

    // Error number reported when the bound passes.
    static constexpr int TimedOutError = 11002;
};

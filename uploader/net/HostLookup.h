#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// One host-name look-up (IPv4) on a worker thread of its own, so that a
// resolver that is slow, or never answers at all, never holds the caller's
// thread: the caller waits on readyFd() through its event pump, bounded by
// its own time-out, and may give up at any moment. The worker and the caller
// share the look-up's state; a caller that gives up only drops its share,
// and the worker frees the state when the resolver finally returns. Nothing
// ever waits for a resolver without a bound.
class HostLookup
{
public:
    // Error numbers of a failed look-up (the numbers the uploader has always
    // shown for these cases).
    static constexpr int HostNotFound = 11001;
    static constexpr int TryAgain = 11002;

    // Resolves host to an IPv4 address in host byte order; returns 0, or
    // HostNotFound or TryAgain. Runs on the worker thread.
    using Resolver = std::function<int(const std::string& host, std::uint32_t& address)>;

    // getaddrinfo, IPv4 only.
    static Resolver systemResolver();

    explicit HostLookup(Resolver resolver = systemResolver());
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Starts the look-up of host; false when it could not start (no
    // eventfd, no thread).
    bool start(const std::string& host);
    // Readable once the answer is in; -1 before start().
    int readyFd() const;
    bool isDone() const;
    // The outcome, once isDone(): 0 and the address, or the error number.
    int error() const;
    std::uint32_t address() const;

    // How many look-ups this process has started (diagnostics).
    static int startedCount();

private:
    struct Shared;

    Resolver m_resolver;
    std::shared_ptr<Shared> m_shared;
};

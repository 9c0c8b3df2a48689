/*
 * Resolves a host name on a detached thread that shares a reference-counted Shared record with the
 * HostLookup that started it. The worker stores the error and address, publishes them with a
 * release store of done, and then signals an eventfd. A caller woken through readyFd() that checks
 * isDone() with an acquire load therefore sees both values. Destroying the HostLookup only drops
 * its reference; the worker keeps the record alive until the resolver returns.
 */
#include "uploader/net/HostLookup.h"

#include "uploader/net/SocketFd.h"

#include <arpa/inet.h>
#include <atomic>
#include <netdb.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> g_started{0};

} // namespace

// What the worker hands back. It outlives whichever of the two lets go last.
struct HostLookup::Shared
{
    std::string host;
    SocketFd readyFd{::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
    std::atomic<bool> done{false};
    int error = 0;
    std::uint32_t address = 0;

    static void run(const std::shared_ptr<Shared>& shared, const Resolver& resolve)
    {
        shared->error = resolve(shared->host, shared->address);
        shared->done.store(true, std::memory_order_release);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t put = ::write(shared->readyFd.get(), &one, sizeof one);
    }
};

HostLookup::Resolver HostLookup::systemResolver()
{
    return [](const std::string& host, std::uint32_t& address) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* result = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
        int error = 0;
        // Only the first IPv4 result is taken. EAI_AGAIN maps to TryAgain, and every other failure
        // maps to HostNotFound.
        if (rc == 0 && result && result->ai_addr)
            address = ntohl(reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
        else
            error = rc == EAI_AGAIN ? TryAgain : HostNotFound;
        if (result)
            ::freeaddrinfo(result);
        return error;
    };
}

HostLookup::HostLookup(Resolver resolver) : m_resolver(std::move(resolver)) {}

HostLookup::~HostLookup() = default;

bool HostLookup::start(const std::string& host)
{
    auto shared = std::make_shared<Shared>();
    shared->host = host;
    if (!shared->readyFd.isValid())
        return false;
    try {
        // The thread receives its own copy of the shared pointer and of the resolver, so neither
        // depends on this object staying alive.
        std::thread(Shared::run, shared, m_resolver).detach();
    } catch (const std::system_error&) {
        return false;
    }
    ++g_started;
    m_shared = std::move(shared);
    return true;
}

int HostLookup::readyFd() const
{
    return m_shared ? m_shared->readyFd.get() : -1;
}

bool HostLookup::isDone() const
{
    return m_shared && m_shared->done.load(std::memory_order_acquire);
}

int HostLookup::error() const
{
    return isDone() ? m_shared->error : TryAgain;
}

std::uint32_t HostLookup::address() const
{
    return isDone() ? m_shared->address : 0;
}

int HostLookup::startedCount()
{
    return g_started.load();
}

// The one host look-up of the uploader: its answer, and the bound of every
// wait for it, also when the resolver never answers. Only names the hosts
// file answers are looked up, so no query leaves the machine.
#include "uploader/net/HostLookup.h"

#include "uploader/net/EventPump.h"
#include "uploader/net/PollPump.h"
#include "uploader/net/SocketChannel.h"

#include <QElapsedTimer>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

// A resolver that answers only when the test lets it, and counts the calls
// that have returned.
class HeldResolver
{
public:
    HostLookup::Resolver resolver()
    {
        return [state = m_state](const std::string&, std::uint32_t& address) {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->released; });
            address = 0x0a000001u;
            ++state->returned;
            state->changed.notify_all();
            return 0;
        };
    }

    void release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

    // True when that many calls have returned, waiting at most 5 s.
    bool waitForReturns(int calls)
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::seconds(5),
                                         [&] { return m_state->returned >= calls; });
    }

    ~HeldResolver() { release(); }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int returned = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

int waitForAnswer(HostLookup& lookup, EventPump& pump, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!lookup.isDone() && clock.elapsed() < boundMs)
        pump.waitFor(lookup.readyFd(), EventPump::Readable, boundMs);
    return lookup.isDone() ? lookup.error() : -1;
}

} // namespace

TEST(HostLookupTest, HostsFileNameResolves)
{
    PollPump pump;
    HostLookup lookup;
    const int started = HostLookup::startedCount();
    ASSERT_TRUE(lookup.start("localhost"));
    EXPECT_EQ(HostLookup::startedCount(), started + 1);
    ASSERT_EQ(waitForAnswer(lookup, pump, 5000), 0);
    EXPECT_EQ(lookup.address(), 0x7f000001u);
}

TEST(HostLookupTest, ResolverErrorIsTheOutcome)
{
    PollPump pump;
    HostLookup lookup([](const std::string&, std::uint32_t&) { return HostLookup::TryAgain; });
    ASSERT_TRUE(lookup.start("anything.example"));
    EXPECT_EQ(waitForAnswer(lookup, pump, 5000), HostLookup::TryAgain);
    EXPECT_EQ(lookup.address(), 0u);
}

// Every wait for a look-up ends at its bound even when the resolver never
// answers: the connect's look-up and the page check's look-up alike.
TEST(HostLookupTest, ResolverThatNeverAnswersEndsAtTheBound)
{
    struct Case
    {
        const char* name;
        bool viaOpen; // Open's look-up, else the look-up alone
        int boundMs;
    };
    const Case cases[] = {
        {"zero bound ends at once", false, 0},
        {"look-up alone", false, 400},
        {"connect's look-up", true, 1000},
    };
    constexpr int MarginMs = 250;
    HeldResolver held;
    for (const Case& c : cases) {
        PollPump pump;
        SocketChannel channel(pump);
        channel.setResolver(held.resolver());
        std::uint32_t address = 0;
        QElapsedTimer clock;
        clock.start();
        const int rc = c.viaOpen ? channel.Open("never.example", 21, c.boundMs / 1000)
                                 : channel.resolve("never.example", address, c.boundMs);
        const qint64 elapsed = clock.elapsed();
        EXPECT_EQ(rc, SocketChannel::TimedOut) << c.name;
        // Both clocks count whole milliseconds: one may read 1 ms short.
        EXPECT_GE(elapsed, c.boundMs - 1) << c.name;
        EXPECT_LT(elapsed, c.boundMs + MarginMs) << c.name;
        EXPECT_EQ(channel.abortFlag(), SocketChannel::AbortTimeOrCancel) << c.name;
    }
    // The abandoned look-ups end by themselves once the resolver returns.
    held.release();
    EXPECT_TRUE(held.waitForReturns(3));
}

TEST(HostLookupTest, AbandonedLookupFreesItselfWhenTheResolverReturns)
{
    HeldResolver held;
    {
        HostLookup lookup(held.resolver());
        ASSERT_TRUE(lookup.start("late.example"));
    }
    held.release();
    // The worker writes its answer into state the caller no longer holds;
    // under the sanitizers this run shows neither a use after free nor a leak.
    EXPECT_TRUE(held.waitForReturns(1));
}

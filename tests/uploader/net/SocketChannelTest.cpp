#include "uploader/net/SocketChannel.h"

#include "tests/uploader/net/LoopbackServer.h"
#include "uploader/net/PollPump.h"
#include "uploader/net/QtEventPump.h"

#include <QElapsedTimer>
#include <QTimer>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string Loopback = "127.0.0.1";

// Reads lines until one fails; the last element is the failing code.
struct LineRun
{
    std::vector<std::string> lines;
    int endCode = 0;
};

LineRun readLines(SocketChannel& channel, int capacity)
{
    LineRun run;
    std::string line;
    for (int i = 0; i < 20; ++i) {
        const int rc = channel.ReadLine(line, capacity);
        if (rc != SocketChannel::Ok) {
            run.endCode = rc;
            break;
        }
        run.lines.push_back(line);
    }
    return run;
}

} // namespace

TEST(SocketChannel, ReadLineSplitsAtLfAndCrLfAndCutsLongLines)
{
    struct Case
    {
        const char* name;
        std::string sent;
        int capacity;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CR LF and LF alone", "220 ready\r\n230 in\n", 4096, {"220 ready", "230 in"}},
        {"a CR inside a line stays", "\rA\r\nB\r\n", 4096, {"\rA", "B"}},
        {"empty lines", "\r\n\n", 4096, {"", ""}},
        {"cut to capacity - 1, rest of the line dropped",
         "abcdefgh\r\nnext\r\n",
         5,
         {"abcd", "next"}},
    };
    for (const Case& c : cases) {
        PollPump pump;
        LoopbackServer server([&c](int fd) { LoopbackServer::sendText(fd, c.sent); });
        SocketChannel channel(pump);
        ASSERT_EQ(channel.Open(Loopback, server.port(), 5), SocketChannel::Ok) << c.name;
        EXPECT_EQ(channel.state(), SocketChannel::State::Connected);
        const LineRun run = readLines(channel, c.capacity);
        EXPECT_EQ(run.lines, c.lines) << c.name;
        EXPECT_EQ(run.endCode, SocketChannel::Ended) << c.name;
    }
}

TEST(SocketChannel, LinesSpreadOverManyReceivesAndCompaction)
{
    // Enough lines that the read position passes the compaction point
    // several times; each line must come back whole and in order.
    std::string sent;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        expected.push_back("line " + std::to_string(i) +
                           std::string(static_cast<std::size_t>(i % 40), '.'));
        sent += expected.back() + "\r\n";
    }
    PollPump pump;
    LoopbackServer server([&sent](int fd) { LoopbackServer::sendText(fd, sent); });
    SocketChannel channel(pump);
    ASSERT_EQ(channel.Open(Loopback, server.port(), 5), SocketChannel::Ok);
    std::vector<std::string> lines;
    std::string line;
    while (channel.ReadLine(line, 4096) == SocketChannel::Ok)
        lines.push_back(line);
    EXPECT_EQ(lines, expected);
}

TEST(SocketChannel, PeerClosingBeforeALineEndsTheRead)
{
    PollPump pump;
    LoopbackServer server([](int fd) { LoopbackServer::sendText(fd, "no line end"); });
    SocketChannel channel(pump);
    ASSERT_EQ(channel.Open(Loopback, server.port(), 5), SocketChannel::Ok);
    std::string line = "old";
    EXPECT_EQ(channel.ReadLine(line, 4096), SocketChannel::Ended);
    EXPECT_EQ(line, "");
    EXPECT_EQ(channel.abortFlag(), SocketChannel::AbortPeerClosed);
    // The unfinished bytes are still there for ReadAvailable.
    std::string rest;
    EXPECT_EQ(channel.ReadAvailable(rest), SocketChannel::Ok);
    EXPECT_EQ(rest, "no line end");
    EXPECT_EQ(channel.ReadAvailable(rest), SocketChannel::Ended);
}

TEST(SocketChannel, ReadAvailableReturnsBufferedAndNewBytes)
{
    PollPump pump;
    LoopbackServer server([](int fd) {
        LoopbackServer::sendText(fd, "HTTP/1.0 200 OK\r\n\r\nbody");
        LoopbackServer::readToEnd(fd);
    });
    SocketChannel channel(pump);
    ASSERT_EQ(channel.Open(Loopback, server.port(), 5), SocketChannel::Ok);
    std::string text;
    ASSERT_EQ(channel.ReadLine(text, 4096), SocketChannel::Ok);
    EXPECT_EQ(text, "HTTP/1.0 200 OK");
    std::string body;
    while (body.size() < 6) {
        std::string more;
        ASSERT_EQ(channel.ReadAvailable(more), SocketChannel::Ok);
        body += more;
    }
    EXPECT_EQ(body, "\r\nbody");
}

TEST(SocketChannel, SilentServerTimesOutWithinTheBound)
{
    PollPump pump;
    LoopbackServer server([](int fd) { LoopbackServer::readToEnd(fd); });
    SocketChannel channel(pump);
    ASSERT_EQ(channel.Open(Loopback, server.port(), 5), SocketChannel::Ok);
    channel.setTimeoutMs(300);
    QElapsedTimer clock;
    clock.start();
    std::string line;
    EXPECT_EQ(channel.ReadLine(line, 4096), SocketChannel::TimedOut);
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(channel.abortFlag(), SocketChannel::AbortTimeOrCancel);
    channel.Close();
}

TEST(SocketChannel, LineWithoutEndIsBoundedInLengthAndTime)
{
    using Script = std::function<void(int)>;
    const std::string longest(SocketChannel::MaxLineLength, 'x');
    const Script trickle = [](int fd) {
        for (int i = 0; i < 1000; ++i) {
            if (::send(fd, "xxxxxxxx", 8, MSG_NOSIGNAL) != 8)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    struct Case
    {
        const char* name;
        Script script;
        int result;
        qint64 boundMs;
    };
    const Case cases[] = {
        {"the longest line, ended",
         [&](int fd) {
             LoopbackServer::sendText(fd, longest + "\r\n");
             LoopbackServer::readToEnd(fd);
         },
         SocketChannel::Ok, 3000},
        {"one byte more, streamed",
         [&](int fd) {
             LoopbackServer::sendText(fd, longest + "x\r\n");
             LoopbackServer::readToEnd(fd);
         },
         EMSGSIZE, 3000},
        {"a megabyte without end",
         [](int fd) { LoopbackServer::sendText(fd, std::string(1 << 20, 'x')); }, EMSGSIZE, 3000},
        {"a trickle that never ends the line", trickle, SocketChannel::TimedOut, 3000},
    };
    for (const Case& c : cases) {
        PollPump pump;
        LoopbackServer server(c.script);
        SocketChannel channel(pump);
        ASSERT_EQ(channel.Open(Loopback, server.port(), 5), SocketChannel::Ok) << c.name;
        channel.setTimeoutMs(500);
        QElapsedTimer clock;
        clock.start();
        std::string line;
        EXPECT_EQ(channel.ReadLine(line, 4096), c.result) << c.name;
        EXPECT_LT(clock.elapsed(), c.boundMs) << c.name;
        if (c.result == SocketChannel::Ok) {
            EXPECT_EQ(line.size(), 4095u) << c.name;
        }
        channel.Close();
    }
}

TEST(SocketChannel, UnansweredConnectTimesOut)
{
    // A listener with a full accept queue drops further SYNs, so a connect to
    // it stays unanswered, without any traffic leaving the machine.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }

    PollPump pump;
    SocketChannel channel(pump);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(channel.Open(Loopback, ntohs(address.sin_port), 1), SocketChannel::TimedOut);
    EXPECT_GE(clock.elapsed(), 990);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(channel.state(), SocketChannel::State::Connecting);

    for (const int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST(SocketChannel, CancelFromAHandlerEndsSendAllAndNothingMoreIsSent)
{
    std::size_t received = 0;
    std::promise<void> cancelled;
    QtEventPump pump;
    {
        // The server reads nothing until the send was cancelled, so the send
        // buffers fill and SendAll waits in the pump.
        LoopbackServer server([&](int fd) {
            cancelled.get_future().wait_for(std::chrono::seconds(10));
            received = LoopbackServer::readToEnd(fd).size();
        });
        SocketChannel channel(pump);
        ASSERT_EQ(channel.Open(Loopback, server.port(), 30), SocketChannel::Ok);
        const std::string big(64 * 1024 * 1024, 'x');
        QTimer::singleShot(100, [&channel] { channel.abort(); });
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(channel.SendAll(big), SocketChannel::TimedOut);
        EXPECT_LT(clock.elapsed(), 5000) << "the cancel must end the wait, not the time-out";
        cancelled.set_value();
        channel.Close();
    }
    EXPECT_GT(received, 0u);
    EXPECT_LT(received, 64u * 1024 * 1024);
}

TEST(SocketChannel, CancelFromAHandlerEndsAReadWait)
{
    QtEventPump pump;
    LoopbackServer server([](int fd) { LoopbackServer::readToEnd(fd); });
    SocketChannel channel(pump);
    ASSERT_EQ(channel.Open(Loopback, server.port(), 30), SocketChannel::Ok);
    QTimer::singleShot(50, [&channel] { channel.abort(); });
    QElapsedTimer clock;
    clock.start();
    std::string line;
    EXPECT_EQ(channel.ReadLine(line, 4096), SocketChannel::TimedOut);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(SocketChannel, LargeSendCompletesThroughTheQtPump)
{
    std::string sent(8 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 7 + i / 4096);
    std::string received;
    QtEventPump pump;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    {
        LoopbackServer server([&received](int fd) { received = LoopbackServer::readToEnd(fd); });
        SocketChannel channel(pump);
        ASSERT_EQ(channel.Open(Loopback, server.port(), 30), SocketChannel::Ok);
        ticker.start(0);
        EXPECT_EQ(channel.SendAll(sent), SocketChannel::Ok);
        ticker.stop();
        channel.Close();
    }
    EXPECT_TRUE(received == sent) << "received " << received.size() << " bytes";
    EXPECT_GT(ticks, 0) << "the host's events must keep flowing while the send waits";
}

TEST(SocketChannel, OperationsAfterCloseReportClosed)
{
    PollPump pump;
    LoopbackServer server([](int fd) { LoopbackServer::sendText(fd, "220 hi\r\n"); });
    SocketChannel channel(pump);
    ASSERT_EQ(channel.Open(Loopback, server.port(), 5), SocketChannel::Ok);
    channel.Close();
    std::string text;
    EXPECT_EQ(channel.ReadLine(text, 100), SocketChannel::Closed);
    EXPECT_EQ(channel.ReadAvailable(text), SocketChannel::Closed);
    EXPECT_EQ(channel.SendAll("QUIT\r\n"), SocketChannel::Closed);
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(channel.abortFlag(), SocketChannel::AbortNone);
}

TEST(SocketChannel, DottedAddressNeedsNoLookupAndRefusalIsAnErrorNumber)
{
    PollPump pump;
    SocketChannel channel(pump);
    const int lookups = HostLookup::startedCount();
    EXPECT_EQ(channel.Open(Loopback, LoopbackServer::refusedPort(), 5), ECONNREFUSED);
    EXPECT_EQ(channel.remoteAddress(), 0x7F000001u);
    // A name that begins with a digit is taken as an address, not looked up.
    EXPECT_EQ(channel.Open("1and1.invalid", 80, 5), SocketChannel::HostNotFound);
    EXPECT_EQ(HostLookup::startedCount(), lookups);
}

TEST(SocketChannel, UnresolvableHostFailsWithALookupError)
{
    PollPump pump;
    SocketChannel channel(pump);
    const int lookups = HostLookup::startedCount();
    const int rc = channel.Open("no-such-host.invalid", 21, 10);
    EXPECT_TRUE(rc == SocketChannel::HostNotFound || rc == SocketChannel::TryAgain) << rc;
    EXPECT_EQ(HostLookup::startedCount(), lookups + 1);
}

TEST(SocketChannel, HostNameIsLookedUp)
{
    PollPump pump;
    LoopbackServer server([](int fd) { LoopbackServer::sendText(fd, "220 hi\r\n"); });
    SocketChannel channel(pump);
    ASSERT_EQ(channel.Open("localhost", server.port(), 10), SocketChannel::Ok);
    EXPECT_EQ(channel.remoteAddress() >> 24, 127u);
    std::string line;
    EXPECT_EQ(channel.ReadLine(line, 100), SocketChannel::Ok);
    EXPECT_EQ(line, "220 hi");
}

TEST(SocketChannel, SeventeenthChannelHasNoSlot)
{
    PollPump pump;
    const int port = LoopbackServer::refusedPort();
    std::vector<std::unique_ptr<SocketChannel>> channels;
    for (int i = 0; i < SocketChannel::MaxChannels; ++i) {
        channels.push_back(std::make_unique<SocketChannel>(pump));
        EXPECT_EQ(channels.back()->Open(Loopback, port, 5), ECONNREFUSED) << i;
    }
    SocketChannel seventeenth(pump);
    EXPECT_EQ(seventeenth.Open(Loopback, port, 5), SocketChannel::NoChannel);
    EXPECT_FALSE(seventeenth.isOpen());

    // A destroyed channel frees its slot.
    channels.pop_back();
    EXPECT_EQ(seventeenth.Open(Loopback, port, 5), ECONNREFUSED);
}

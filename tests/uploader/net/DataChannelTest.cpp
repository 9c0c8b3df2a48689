#include "uploader/net/DataChannel.h"

#include "tests/uploader/net/LoopbackServer.h"
#include "uploader/net/PollPump.h"
#include "uploader/net/QtEventPump.h"
#include "uploader/net/SocketChannel.h"

#include <QElapsedTimer>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A control connection to a server that just waits, as an FTP server does
// while a data transfer runs.
struct ControlConnection
{
    // The server only drains the socket until the peer closes or 10 s pass in silence, which keeps
    // the control connection open for the whole test.
    explicit ControlConnection(EventPump& pump)
        : server([](int fd) { LoopbackServer::readToEnd(fd); }), channel(pump)
    {
        channel.Open("127.0.0.1", server.port(), 10);
    }

    LoopbackServer server;
    SocketChannel channel;
};

// The server's side of an active-mode transfer, a plain blocking connect to the loopback port; on
// failure it closes the socket and returns -1.
int connectBlocking(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(DataChannel, PassiveConnectSendsTheWholeFileThenEndsIt)
{
    QtEventPump pump;
    ControlConnection control(pump);
    ASSERT_TRUE(control.channel.isOpen());
    // 3 MiB plus 17 bytes: the sends below go in 1024-byte pieces, so the last piece, starting at
    // 3145728, is only 17 bytes long.
    const std::string file(3 * 1024 * 1024 + 17, 'd');
    std::string received;
    {
        LoopbackServer dataServer(
            [&received](int fd) { received = LoopbackServer::readToEnd(fd); });
        DataChannel data(control.channel);
        // The address is the loopback address as a host-order number.
        ASSERT_EQ(data.connectTo(0x7F000001u, dataServer.port()), SocketChannel::Ok);
        for (std::size_t at = 0; at < file.size(); at += 1024)
            ASSERT_EQ(data.sendAll(std::string_view(file).substr(at, 1024)), SocketChannel::Ok);
        EXPECT_EQ(data.close(), SocketChannel::Ok);
    }
    EXPECT_EQ(received.size(), file.size());
    // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure does not print two strings of 3 MiB.
    EXPECT_TRUE(received == file);
}

TEST(DataChannel, PassiveConnectToAClosedPortIsAnErrorNumber)
{
    PollPump pump;
    ControlConnection control(pump);
    DataChannel data(control.channel);
    // A refused connect returns the errno value itself, not a SocketChannel code, and leaves the
    // channel unconnected, so a later send reports Closed.
    EXPECT_EQ(data.connectTo(0x7F000001u, LoopbackServer::refusedPort()), ECONNREFUSED);
    EXPECT_FALSE(data.isConnected());
    EXPECT_EQ(data.sendAll("x"), SocketChannel::Closed);
}

TEST(DataChannel, ActiveModeAcceptsTheServersConnection)
{
    PollPump pump;
    ControlConnection control(pump);
    DataChannel data(control.channel);
    ASSERT_EQ(data.listenAny(), SocketChannel::Ok);
    ASSERT_GT(data.listenPort(), 0);
    std::string received;
    // The client runs in its own thread because acceptOne blocks this one until the connection
    // arrives; the port is read before the thread starts.
    std::thread server([port = data.listenPort(), &received] {
        const int fd = connectBlocking(port);
        if (fd >= 0) {
            received = LoopbackServer::readToEnd(fd);
            ::close(fd);
        }
    });
    EXPECT_EQ(data.acceptOne(), SocketChannel::Ok);
    EXPECT_FALSE(data.isListening());
    EXPECT_EQ(data.sendAll("file body"), SocketChannel::Ok);
    // Closing lets readToEnd in the thread see the end of the stream, so the join below returns.
    data.close();
    server.join();
    EXPECT_EQ(received, "file body");
}

TEST(DataChannel, CloseReportsBytesLostToAReset)
{
    // Every send succeeded, but the server reset the connection before it
    // read them all: only the close can still tell.
    PollPump pump;
    ControlConnection control(pump);
    DataChannel data(control.channel);
    ASSERT_EQ(data.listenAny(), SocketChannel::Ok);
    std::thread server([port = data.listenPort()] {
        const int fd = connectBlocking(port);
        if (fd < 0)
            return;
        // The server reads only 4 of the 9 bytes, then a zero linger time makes its close reset
        // the connection while data is still unread.
        char head[4];
        ::recv(fd, head, sizeof head, MSG_WAITALL);
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
    });
    ASSERT_EQ(data.acceptOne(), SocketChannel::Ok);
    EXPECT_EQ(data.sendAll("file body"), SocketChannel::Ok);
    // Joined before the close, so the reset has already been sent when close checks for it.
    server.join();
    EXPECT_EQ(data.close(), ECONNRESET);
}

TEST(DataChannel, AcceptWithNoServerEndsAtTheTimeOut)
{
    PollPump pump;
    ControlConnection control(pump);
    // A 300 ms time-out: the bounds below allow 10 ms of clock rounding and a slow machine.
    control.channel.setTimeoutMs(300);
    DataChannel data(control.channel);
    ASSERT_EQ(data.listenAny(), SocketChannel::Ok);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(data.acceptOne(), SocketChannel::TimedOut);
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(data.isListening());
    // As with the control connection's own waits, the time-out sets its abort flag.
    EXPECT_EQ(control.channel.abortFlag(), SocketChannel::AbortTimeOrCancel);
}

TEST(DataChannel, CancelOnTheControlChannelEndsTheAccept)
{
    QtEventPump pump;
    ControlConnection control(pump);
    DataChannel data(control.channel);
    ASSERT_EQ(data.listenAny(), SocketChannel::Ok);
    // The timer can only fire if the pump runs Qt events while acceptOne waits, hence QtEventPump
    // here; the abort then ends the accept with the same code as a time-out.
    QTimer::singleShot(50, [&control] { control.channel.abort(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(data.acceptOne(), SocketChannel::TimedOut);
    EXPECT_LT(clock.elapsed(), 5000);
}

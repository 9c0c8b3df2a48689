// Median time of one request line and its reply line through a SocketChannel
// on loopback, against the same exchange over a plain blocking socket, with
// one line-echo server in the same run.
#include "uploader/net/PollPump.h"
#include "uploader/net/QtEventPump.h"
#include "uploader/net/SocketChannel.h"

#include <QCoreApplication>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Samples per measurement; only their median is reported.
constexpr int Rounds = 5000;
const std::string Request = "NOOP\r\n";

// Answers every line with "200 " + the line, until the client closes.
void serveEcho(int fd)
{
    // Holds the bytes after the last newline, so a line split across recv calls is answered only
    // once it is complete.
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero means the client closed, negative an error or shutdown; either ends this
        // connection.
        if (n <= 0)
            return;
        pending.append(chunk, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            // The reply keeps the request's own line ending, so it too ends in the newline the
            // client waits for.
            const std::string reply = "200 " + pending.substr(0, end + 1);
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            pending.erase(0, end + 1);
        }
    }
}

class EchoServer
{
public:
    EchoServer()
    {
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Port left at zero, so bind picks a free loopback port, which getsockname reads back.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listenFd, 8);
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // One connection at a time: the next accept waits until serveEcho returns for the previous
        // client.
        m_thread = std::thread([this] {
            for (;;) {
                const int fd = ::accept(m_listenFd, nullptr, nullptr);
                // The destructor's shutdown makes accept fail, which ends this loop so join can
                // return.
                if (fd < 0)
                    return;
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                serveEcho(fd);
                ::close(fd);
            }
        });
    }
    ~EchoServer()
    {
        ::shutdown(m_listenFd, SHUT_RDWR);
        m_thread.join();
        ::close(m_listenFd);
    }
    int port() const { return m_port; }

private:
    int m_listenFd = -1;
    int m_port = 0;
    std::thread m_thread;
};

double medianUs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    // Upper median for an even count: of 5000 sorted samples it takes index 2500.
    return samples[samples.size() / 2];
}

template <typename Exchange> double measure(Exchange exchange)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> samples;
    samples.reserve(Rounds);
    for (int i = 0; i < Rounds; ++i) {
        const auto start = Clock::now();
        // One failed exchange voids the whole measurement with -1, which main reports as failure.
        if (!exchange())
            return -1;
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return medianUs(samples);
}

double plainBlockingSocket(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return -1;
    std::string buffered;
    // Each sample spans the send and the recv loop until a full line is buffered; bytes beyond
    // that line stay in buffered for the next round.
    const double us = measure([&] {
        if (::send(fd, Request.data(), Request.size(), MSG_NOSIGNAL) < 0)
            return false;
        std::size_t end;
        char chunk[4096];
        while ((end = buffered.find('\n')) == std::string::npos) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffered.append(chunk, static_cast<std::size_t>(n));
        }
        buffered.erase(0, end + 1);
        return true;
    });
    ::close(fd);
    return us;
}

double throughChannel(EventPump& pump, int port)
{
    SocketChannel channel(pump);
    // A failed Open returns -1, as a failed exchange does.
    if (channel.Open("127.0.0.1", port, 10) != SocketChannel::Ok)
        return -1;
    std::string line;
    const double us = measure([&] {
        return channel.SendAll(Request) == SocketChannel::Ok &&
               channel.ReadLine(line, 4096) == SocketChannel::Ok;
    });
    channel.Close();
    return us;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    EchoServer server;
    // Warm-up of the loopback path and the caches.
    plainBlockingSocket(server.port());

    // The runs must stay in sequence: the server serves one connection at a time, and each is
    // closed before the next can be accepted.
    const double plain = plainBlockingSocket(server.port());
    PollPump pollPump;
    const double polled = throughChannel(pollPump, server.port());
    QtEventPump qtPump;
    const double qt = throughChannel(qtPump, server.port());
    // Any -1 from a failed connect, Open or exchange ends up here.
    if (plain <= 0 || polled <= 0 || qt <= 0) {
        std::fprintf(stderr, "roundtrip: an exchange failed\n");
        return 1;
    }
    std::printf("median of %d request/reply line round trips on loopback\n", Rounds);
    std::printf("  plain blocking socket      %8.1f us\n", plain);
    // A ratio above 1 is the time the channel and its pump add to the plain socket's round trip.
    std::printf("  SocketChannel, PollPump    %8.1f us   ratio %.2f\n", polled, polled / plain);
    std::printf("  SocketChannel, QtEventPump %8.1f us   ratio %.2f\n", qt, qt / plain);
    return 0;
}

#pragma once

#include "uploader/net/SocketFd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class SocketChannel;
class TlsContext;
class TlsStream;
struct ssl_session_st;

// A data connection of the FTP engine (passive connect, or listen and accept
// for PORT mode). Non-blocking like the control connection: every wait goes
// through the control channel's pump, is bounded by its time-out, and ends when
// its abort flag is set; a time-out sets that flag as the control's own waits
// do. Returns the same codes as SocketChannel (0, -1 closed, -2 time-out or
// cancel, or an error number).
class DataChannel
{
public:
    // The control channel must outlive the data channel.
    explicit DataChannel(SocketChannel& control);
    ~DataChannel();
    DataChannel(const DataChannel&) = delete;
    DataChannel& operator=(const DataChannel&) = delete;

    // Passive mode: connects to an IPv4 address (host byte order) and port.
    int connectTo(std::uint32_t address, int port);

    // Active mode: listens on any local address, a port chosen by the system,
    // backlog 1. listenPort() then gives the port for the PORT command.
    int listenAny();
    int listenPort() const { return m_listenPort; }

    // Waits for the server's connection and closes the listening socket.
    int acceptOne();

    // Protects the connected data connection with TLS (PROT P), resuming the
    // control connection's session; bounded by the control's time-out. 0,
    // SocketChannel::TimedOut or SocketChannel::TlsFailed (reason in tlsError()).
    int startTls(const TlsContext& context, const std::string& host, ssl_session_st* reuse);
    const std::string& tlsError() const { return m_tlsError; }

    int sendAll(const char* bytes, std::ptrdiff_t length);
    int sendAll(std::string_view bytes)
    {
        return sendAll(bytes.data(), static_cast<std::ptrdiff_t>(bytes.size()));
    }

    // Ends the sending direction so the server sees the end of the file, then
    // closes; also closes a listening socket. Safe to call twice. Returns 0, or
    // the error number when the server had reset the connection: bytes handed
    // to the socket were then lost, however the sends went.
    int close();

    bool isConnected() const { return m_fd.isValid(); }
    bool isListening() const { return m_listenFd.isValid(); }

private:
    // Reads until the peer ends the connection, at most maxWaitMs; the last
    // recv result (0 at the end, -1 with errno on a failure).
    std::ptrdiff_t awaitPeerEnd(int maxWaitMs);

    SocketChannel& m_control;
    SocketFd m_fd;
    std::unique_ptr<TlsStream> m_tls;
    std::string m_tlsError;
    SocketFd m_listenFd;
    int m_listenPort = 0;
};

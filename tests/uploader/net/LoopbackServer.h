#pragma once

#include <functional>
#include <string>
#include <thread>

// A TCP server on 127.0.0.1 for socket tests: a thread accepts one connection
// and runs a script on it with plain blocking calls, then closes it. Every
// call of the thread is bounded, so a failing test cannot hang it.
class LoopbackServer
{
public:
    using Script = std::function<void(int fd)>;

    explicit LoopbackServer(Script script);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return m_port; }

    // Reads until the peer closes (or 10 s pass); returns what came.
    static std::string readToEnd(int fd);
    static void sendText(int fd, const std::string& text);

    // A port on 127.0.0.1 where nobody listens (connects are refused).
    static int refusedPort();

private:
    int m_listenFd = -1;
    int m_port = 0;
    std::thread m_thread;
};

#pragma once

// Owns one descriptor of the socket layer (a socket, or the eventfd a
// look-up answers through) and closes it when it goes, so that no early
// return of a connect, listen or accept can leave one open.
class SocketFd
{
public:
    SocketFd() = default;
    explicit SocketFd(int fd) : m_fd(fd) {}
    ~SocketFd() { reset(); }
    SocketFd(SocketFd&& other) noexcept : m_fd(other.release()) {}
    SocketFd& operator=(SocketFd&& other) noexcept;
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // Closes the descriptor held, if any, and holds fd instead.
    void reset(int fd = -1);
    // Gives the descriptor up without closing it.
    int release();

private:
    int m_fd = -1;
};

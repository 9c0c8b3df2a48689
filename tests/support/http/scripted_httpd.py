#!/usr/bin/python3
"""A canned-reply HTTP server for the replies a real server will not give.

  scripted_httpd.py SCENARIO TRANSCRIPT

Listens on a free loopback port, prints "PORT <n>" and serves one client at
a time until stdin closes. The request's head (up to its empty line) is
written to TRANSCRIPT as received. Scenarios:

  ok              reads the body, answers 200 with the body "ok" and closes
  redirect        reads the body, answers 302 Found
  no_status       reads the body, answers a header block without a status line
  length5         reads the body, answers 200 with Content-Length 5 and five
                  bytes, then holds the connection open until the client closes
  silent          reads the body and never answers
  close_early     reads 64 KiB of the request and closes with a reset
  endless_header  reads the body, then sends header lines without end
  huge_body       reads the body, answers 200 and streams body bytes without end
"""
import socket
import struct
import sys
import threading
import time

SCENARIO = sys.argv[1]
TRANSCRIPT = sys.argv[2]


def read_head(conn):
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = conn.recv(4096)
        if not chunk:
            break
        head += chunk
    end = head.find(b"\r\n\r\n") + 4
    return head[:end], head[end:]


def content_length(head):
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            return int(line.split(b":", 1)[1])
    return 0


def read_body(conn, head, already):
    left = content_length(head) - len(already)
    while left > 0:
        chunk = conn.recv(min(65536, left))
        if not chunk:
            return
        left -= len(chunk)


def hold_until_closed(conn):
    """The request is whole by now: the client sends nothing more, so the
    next receive returns when it closes."""
    try:
        conn.recv(1)
    except OSError:
        pass


def keep_sending(conn, first, line):
    try:
        conn.sendall(first)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            conn.sendall(line)
    except OSError:
        pass


def serve(conn):
    if SCENARIO == "close_early":
        received = 0
        while received < 65536:
            chunk = conn.recv(65536 - received)
            if not chunk:
                break
            received += len(chunk)
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        return
    head, rest = read_head(conn)
    with open(TRANSCRIPT, "ab") as out:
        out.write(head)
    read_body(conn, head, rest)
    if SCENARIO == "ok":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nok")
    elif SCENARIO == "redirect":
        conn.sendall(b"HTTP/1.0 302 Found\r\nLocation: http://elsewhere/\r\n\r\n")
    elif SCENARIO == "no_status":
        conn.sendall(b"Content-Type: text/plain\r\n\r\nhello")
    elif SCENARIO == "length5":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello")
        hold_until_closed(conn)
    elif SCENARIO == "silent":
        hold_until_closed(conn)
    elif SCENARIO == "endless_header":
        keep_sending(conn, b"HTTP/1.0 200 OK\r\n", b"X-Filler: " + b"y" * 100 + b"\r\n")
    elif SCENARIO == "huge_body":
        keep_sending(conn, b"HTTP/1.0 200 OK\r\n\r\n", b"z" * 65536)


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    def accept_loop():
        while True:
            conn, _ = listener.accept()
            try:
                serve(conn)
            finally:
                conn.close()

    threading.Thread(target=accept_loop, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()

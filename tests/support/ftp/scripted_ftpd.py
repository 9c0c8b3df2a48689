#!/usr/bin/python3
"""A canned-reply FTP server for the cases a real server will not produce.

  scripted_ftpd.py SCENARIO TRANSCRIPT

Listens on a free loopback port, prints "PORT <n>" and serves one client at
a time until stdin closes. Every command line it receives is appended to
TRANSCRIPT (one per line, as received). Scenarios:

  normal             plain single-line replies, passive and active transfers
  multiline_greeting greeting of three lines, 220- ... 220
  pasv_foreign       PASV announces 127.0.0.2; the data port listens on 127.0.0.1 only
  pasv_over255       PASV announces a number above 255
  no_greeting        accepts and never says anything
  endless_reply      a multi-line greeting that never ends
  huge_line          a greeting line of 1 MB before the real greeting
  no_final_reply     takes the file, then never answers after the data
  endless_line       a greeting line that never ends, streamed as fast as the
                     client takes it (for at most 30 s)
  endless_line_slow  a greeting line that never ends, a few bytes every 20 ms
  reset_data         resets the data connection (SO_LINGER 0) after 256 KiB,
                     then answers 226 as if the file were stored
  quit_silent        never answers QUIT; holds the connection until the client
                     closes it
  refuse_stor        answers STOR with 553
  stall_data         accepts the data connection of a STOR and never reads it
  rnto_no_overwrite  refuses RNTO onto a name not deleted since (a server that
                     never renames onto an existing file)
  proxy              answers a login dialogue of any length: USER 331, PASS 230,
                     other commands 220
"""
import os
import socket
import struct
import sys
import threading
import time

SCENARIO = sys.argv[1]
TRANSCRIPT = sys.argv[2]
transcript_lock = threading.Lock()


def record(line):
    with transcript_lock:
        with open(TRANSCRIPT, "ab") as out:
            out.write(line + b"\n")


def send(conn, text):
    conn.sendall(text.encode("latin-1") + b"\r\n")


def read_line(reader):
    line = reader.readline()
    if not line:
        return None
    return line.rstrip(b"\r\n")


def receive_all(data):
    total = 0
    while True:
        chunk = data.recv(65536)
        if not chunk:
            return total
        total += len(chunk)


def stream_endless_line(conn, slow):
    conn.sendall(b"220 ")
    chunk = b"x" * (16 if slow else 65536)
    deadline = time.monotonic() + 30
    try:
        while time.monotonic() < deadline:
            conn.sendall(chunk)
            if slow:
                time.sleep(0.02)
    except OSError:
        pass


def reset_after(data, limit):
    """Reads limit bytes, then closes with a reset instead of a FIN."""
    total = 0
    while total < limit:
        chunk = data.recv(min(65536, limit - total))
        if not chunk:
            break
        total += len(chunk)
    data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    data.close()
    return total


def wait_for_close(conn):
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


def greeting(conn):
    if SCENARIO == "no_greeting":
        conn.recv(1)  # blocks until the client gives up
        return False
    if SCENARIO == "endless_reply":
        try:
            while True:
                send(conn, "220-still talking")
                time.sleep(0.001)
        except OSError:
            return False
    if SCENARIO in ("endless_line", "endless_line_slow"):
        stream_endless_line(conn, SCENARIO == "endless_line_slow")
        return False
    if SCENARIO == "huge_line":
        send(conn, "220-" + "x" * (1024 * 1024))
    if SCENARIO == "multiline_greeting":
        send(conn, "220-Welcome to the scripted server")
        send(conn, "230 a line with another code")
        send(conn, "220-still the greeting")
    send(conn, "220 ready")
    return True


def serve(conn):
    reader = conn.makefile("rb")
    if not greeting(conn):
        return
    passive = None
    active = None
    deleted = set()
    while True:
        line = read_line(reader)
        if line is None:
            return
        record(line)
        verb = line.split(b" ", 1)[0].upper()
        arg = line[len(verb) + 1:].decode("latin-1")
        if verb == b"USER":
            send(conn, "331 password please")
        elif verb == b"PASS":
            send(conn, "230 logged in")
        elif verb == b"QUIT":
            if SCENARIO == "quit_silent":
                wait_for_close(conn)
                return
            send(conn, "221 bye")
            return
        elif verb == b"PASV":
            passive = socket.socket()
            passive.bind(("127.0.0.1", 0))
            passive.listen(1)
            port = passive.getsockname()[1]
            if SCENARIO == "pasv_over255":
                send(conn, "227 Entering Passive Mode (127,0,0,1,300,%d)" % (port % 256))
            else:
                host = "127,0,0,2" if SCENARIO == "pasv_foreign" else "127,0,0,1"
                send(conn, "227 Entering Passive Mode (%s,%d,%d)" % (host, port // 256, port % 256))
        elif verb == b"PORT":
            numbers = [int(n) for n in arg.split(",")]
            active = ("%d.%d.%d.%d" % tuple(numbers[:4]), numbers[4] * 256 + numbers[5])
            send(conn, "200 PORT ok")
        elif verb == b"STOR" and SCENARIO == "refuse_stor":
            send(conn, "553 Could not create file.")
        elif verb == b"STOR":
            send(conn, "150 go ahead")
            if passive is not None:
                passive.settimeout(10)
                data, _ = passive.accept()
                passive.close()
                passive = None
            else:
                data = socket.create_connection(active, timeout=10)
            if SCENARIO == "stall_data":
                wait_for_close(conn)
                data.close()
                return
            if SCENARIO == "reset_data":
                size = reset_after(data, 256 * 1024)
            else:
                size = receive_all(data)
                data.close()
            record(b"DATA %d" % size)
            if SCENARIO == "no_final_reply":
                continue
            send(conn, "226 stored")
        elif verb == b"RNFR":
            send(conn, "350 ready for RNTO")
        elif verb == b"RNTO":
            if SCENARIO == "rnto_no_overwrite" and arg not in deleted:
                send(conn, "553 File exists")
            else:
                send(conn, "250 renamed")
        elif verb == b"DELE":
            deleted.add(arg)
            send(conn, "250 deleted")
        elif SCENARIO == "proxy":
            send(conn, "220 go on")
        else:
            send(conn, "200 ok")


def main():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    def watch_stdin():
        try:
            sys.stdin.read()
        finally:
            os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    while True:
        conn, _ = listener.accept()
        try:
            serve(conn)
        except OSError:
            pass
        finally:
            conn.close()


if __name__ == "__main__":
    main()

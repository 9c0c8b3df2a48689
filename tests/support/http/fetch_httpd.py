#!/usr/bin/python3
"""The web server a station fetches its command file from.

  fetch_httpd.py DOCROOT TRANSCRIPT

Listens on a free loopback port, prints "PORT <n>" and serves, one thread per
client, until stdin closes. Each request's line and headers are appended to
TRANSCRIPT as received. Paths:

  /status/N          answers status N with a short body and no Location
  /redirect?to=URL   answers 302 Found with Location URL
  /loop              answers 302 Found with Location /loop
  /slow/MS/NAME      waits MS milliseconds, then serves NAME of DOCROOT
  /silent[/...]      reads the request and never answers
  /big               answers 200 with a Content-Length of 2 MiB and the bytes
  /big-unsized       answers 200 without Content-Length, 2 MiB, then closes
  anything else      the file of DOCROOT, as http.server serves it
"""
import http.server
import os
import sys
import threading
import time
import urllib.parse

DOCROOT = sys.argv[1]
TRANSCRIPT = sys.argv[2]
BIG = 2 * 1024 * 1024
transcript_lock = threading.Lock()


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=DOCROOT, **kwargs)

    def log_message(self, *args):
        pass

    def record(self):
        with transcript_lock, open(TRANSCRIPT, "ab") as out:
            out.write(self.requestline.encode("latin-1") + b"\r\n")
            for name, value in self.headers.items():
                out.write(("%s: %s\r\n" % (name, value)).encode("latin-1"))
            out.write(b"\r\n")

    def reply(self, status, body, headers=(), length=True):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass  # the client stopped reading: the cap at work

    def do_HEAD(self):
        self.record()
        super().do_HEAD()

    def do_GET(self):
        self.record()
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/")
        if url.path.startswith("/status/"):
            self.reply(int(parts[2]), b"status page\r\n")
        elif url.path == "/redirect":
            target = urllib.parse.parse_qs(url.query)["to"][0]
            self.reply(302, b"", [("Location", target)])
        elif url.path == "/loop":
            self.reply(302, b"", [("Location", "/loop")])
        elif url.path.startswith("/slow/"):
            time.sleep(int(parts[2]) / 1000)
            self.path = "/" + "/".join(parts[3:])
            super().do_GET()
        elif url.path == "/silent" or url.path.startswith("/silent/"):
            self.close_connection = True
            try:
                self.connection.recv(1)  # returns when the client gives up
            except OSError:
                pass
        elif url.path == "/big":
            self.reply(200, b"x" * BIG)
        elif url.path == "/big-unsized":
            self.reply(200, b"x" * BIG, length=False)
        else:
            super().do_GET()


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()

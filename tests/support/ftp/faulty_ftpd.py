#!/usr/bin/python3
"""A pyftpdlib FTP server whose faults a test switches while it runs.

Prints "PORT <n>" once it listens and serves until stdin closes. The file
given with --control holds one word, read on every connection and store:

  ok     serve as usual
  421    greet every connection with "421 Service not available" and close
  552    refuse every STOR with "552 Disk full"

A server that is down is this process stopped; started again with --port it
listens on the same port.

  faulty_ftpd.py --root DIR --user NAME:PASSWORD --control FILE [--port N]
"""
import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def fault(control):
    try:
        with open(control) as f:
            return f.read().strip()
    except OSError:
        return "ok"


class FaultyHandler(FTPHandler):
    control = ""

    def handle(self):
        if fault(self.control) == "421":
            self.respond("421 Service not available, closing control connection.")
            self.close_when_done()
            return
        FTPHandler.handle(self)

    def ftp_STOR(self, file, mode="w"):
        if fault(self.control) == "552":
            self.respond("552 Disk full.")
            return
        return FTPHandler.ftp_STOR(self, file, mode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True, help="NAME:PASSWORD")
    parser.add_argument("--control", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    logging.basicConfig(level=logging.CRITICAL)

    name, password = args.user.split(":", 1)
    authorizer = DummyAuthorizer()
    authorizer.add_user(name, password, args.root, perm="elradfmw")
    FaultyHandler.authorizer = authorizer
    FaultyHandler.control = args.control
    FaultyHandler.permit_foreign_addresses = False
    FaultyHandler.timeout = 60
    server = FTPServer(("127.0.0.1", args.port), FaultyHandler)
    server.max_cons = 64
    print("PORT %d" % server.socket.getsockname()[1], flush=True)

    def watch_stdin():
        try:
            sys.stdin.read()
        finally:
            os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(timeout=0.2)


if __name__ == "__main__":
    main()

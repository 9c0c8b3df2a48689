#!/usr/bin/python3
"""Runs a pyftpdlib FTP server on loopback for tests and benchmarks.

Prints "PORT <n>" on stdout once it listens, and serves until stdin closes
(so the server ends with the process that started it) or it is killed.

  pyftpd_launcher.py --root DIR [--user NAME:PASSWORD[:PERM]]...
                     [--anonymous PERM] [--port N] [--greet-delay SECONDS]
                     [--read-limit BYTES] [--control FILE]

--greet-delay holds back every greeting, as a slow or overloaded server does.
--read-limit takes uploaded data at most BYTES a second, as a slow line does.
--control FILE names a file whose word a test switches while the server
runs, read on every connection and store: "ok" serves as usual, "421"
greets with "421 Service not available" and closes, "552" refuses every
STOR with "552 Disk full". A server that is down is this process stopped;
started again with --port it listens on the same port.
"""
import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class SlowGreetingHandler(FTPHandler):
    """Greets only after greet_delay seconds, without holding up the server."""

    greet_delay = 0.0

    def handle(self):
        self.ioloop.call_later(self.greet_delay, self._greet_later)

    def _greet_later(self):
        if not self._closed:
            FTPHandler.handle(self)


def fault(control):
    try:
        with open(control) as f:
            return f.read().strip()
    except OSError:
        return "ok"


class FaultyHandler(FTPHandler):
    """Fails as the word in the control file says."""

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
    parser.add_argument("--user", action="append", default=[],
                        help="NAME:PASSWORD[:PERM], PERM defaults to elradfmw")
    parser.add_argument("--anonymous", default=None,
                        help="permissions of the anonymous user, e.g. elradfmw")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", default=None, help="file for the server's command log")
    parser.add_argument("--greet-delay", type=float, default=0.0)
    parser.add_argument("--read-limit", type=int, default=0)
    parser.add_argument("--control", default=None)
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    for spec in args.user:
        parts = spec.split(":")
        name, password = parts[0], parts[1]
        perm = parts[2] if len(parts) > 2 else "elradfmw"
        authorizer.add_user(name, password, args.root, perm=perm)
    if args.anonymous is not None:
        authorizer.add_anonymous(args.root, perm=args.anonymous)

    if args.log:
        logging.basicConfig(filename=args.log, level=logging.INFO)
    else:
        logging.basicConfig(level=logging.CRITICAL)

    handler = FTPHandler
    if args.control:
        handler = FaultyHandler
        handler.control = args.control
    elif args.greet_delay > 0:
        handler = SlowGreetingHandler
        handler.greet_delay = args.greet_delay
    handler.authorizer = authorizer
    if args.read_limit > 0:
        ThrottledDTPHandler.read_limit = args.read_limit
        handler.dtp_handler = ThrottledDTPHandler
    handler.passive_ports = None
    handler.permit_foreign_addresses = False
    handler.timeout = 60
    server = FTPServer(("127.0.0.1", args.port), handler)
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

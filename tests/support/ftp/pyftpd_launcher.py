#!/usr/bin/python3
"""Runs a pyftpdlib FTP server on loopback for tests and benchmarks.

Prints "PORT <n>" on stdout once it listens, and serves until stdin closes
(so the server ends with the process that started it) or it is killed.

  pyftpd_launcher.py --root DIR [--user NAME:PASSWORD[:PERM]]...
                     [--anonymous PERM] [--port N]
"""
import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", action="append", default=[],
                        help="NAME:PASSWORD[:PERM], PERM defaults to elradfmw")
    parser.add_argument("--anonymous", default=None,
                        help="permissions of the anonymous user, e.g. elradfmw")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", default=None, help="file for the server's command log")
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
    handler.authorizer = authorizer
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

#!/usr/bin/python3
"""The receiving end of an HTTP upload, as a station's web server runs it.

  receiving_httpd.py OUTDIR [--store-only]

Listens on a free loopback port, prints "PORT <n>" and serves until stdin
closes. For every POST it streams the body to OUTDIR/body, reads the "magic"
field at the start of the body (file count, total size, then each file's
offset and size, all nine-digit numbers), cuts every file out of the body by
those numbers into OUTDIR/xfileNNN, and checks each against the part of the
same name that Python's own multipart parser finds (its file name, its bytes,
and that the numbers add up). OUTDIR/report.json says what arrived:

  {"path", "headers", "fields" (para1..3 as latin-1 text),
   "count", "total", "files": [{"field", "filename" (hex), "offset", "size"}],
   "problems": [...]}

The reply is 200 with "OK <count>" when there is no problem, else 400 with
the problems, one a line. --store-only only stores the body and answers
"OK", whatever the client: the benchmark's server for every client alike.
"""
import email.parser
import http.server
import json
import os
import re
import sys
import threading

OUTDIR = sys.argv[1]
STORE_ONLY = "--store-only" in sys.argv[2:]
BOUNDARY = b"--KoReTaVu20010124"
MAGIC_HEAD = (b"--" + BOUNDARY +
              b'\r\nContent-Disposition: form-data; name="magic"\r\n\r\n')
BLOCK = 1 << 20


def read_magic(body):
    body.seek(0)
    head = body.read(len(MAGIC_HEAD) + 20)
    if not head.startswith(MAGIC_HEAD):
        raise ValueError("the body does not begin with the magic part")
    numbers = head[len(MAGIC_HEAD):].split(b" ")
    count, total = int(numbers[0]), int(numbers[1])
    pairs = body.read(20 * count).split(b" ")
    files = [(int(pairs[2 * i]), int(pairs[2 * i + 1])) for i in range(count)]
    return count, total, files


def cut(body, offset, size, path):
    body.seek(offset)
    left = size
    with open(path, "wb") as out:
        while left > 0:
            chunk = body.read(min(BLOCK, left))
            if not chunk:
                raise ValueError("a file runs past the end of the body")
            out.write(chunk)
            left -= len(chunk)


def parsed_parts(body, content_type):
    """The parts Python's own parser finds: name -> (file name, bytes).

    The part heads are read raw: the parser would replace the bytes of a
    Shift-JIS file name that are not ASCII."""
    body.seek(0)
    message = email.parser.BytesParser().parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body.read())
    parts = {}
    for part in message.get_payload():
        raw = dict(part.raw_items()).get("Content-Disposition", "")
        disposition = raw.encode("ascii", "surrogateescape")
        name = re.search(rb'; name="([^"]*)"', disposition)
        filename = re.search(rb'; filename="([^"]*)"', disposition)
        parts[name.group(1).decode() if name else None] = (
            filename.group(1) if filename else None, part.get_payload(decode=True))
    return parts


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body_path = os.path.join(OUTDIR, "body")
        with open(body_path, "wb") as out:
            left = length
            while left > 0:
                chunk = self.rfile.read(min(BLOCK, left))
                if not chunk:
                    break
                out.write(chunk)
                left -= len(chunk)
        if STORE_ONLY:
            self.reply(200, b"OK")
            return
        report = {"path": self.path, "headers": dict(self.headers.items()),
                  "fields": {}, "files": [], "problems": []}
        try:
            with open(body_path, "rb") as body:
                self.check(body, report)
        except (ValueError, IndexError) as problem:
            report["problems"].append(str(problem))
        with open(os.path.join(OUTDIR, "report.json"), "w") as out:
            json.dump(report, out, indent=1)
        problems = report["problems"]
        text = ("\n".join(problems) if problems else "OK %d" % report["count"]).encode()
        self.reply(400 if problems else 200, text)

    def reply(self, status, text):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(text)))
        self.end_headers()
        self.wfile.write(text)

    def check(self, body, report):
        count, total, files = read_magic(body)
        report["count"], report["total"] = count, total
        if sum(size for _, size in files) != total:
            report["problems"].append("the sizes do not add up to the total")
        parts = parsed_parts(body, self.headers["Content-Type"])
        for number, (offset, size) in enumerate(files, start=1):
            field = "xfile%03d" % number
            path = os.path.join(OUTDIR, field)
            cut(body, offset, size, path)
            if field not in parts:
                report["problems"].append("%s: no such part" % field)
                continue
            filename, payload = parts[field]
            with open(path, "rb") as piece:
                if piece.read() != payload:
                    report["problems"].append("%s: the magic bytes differ from the part" % field)
            report["files"].append({"field": field, "offset": offset, "size": size,
                                    "filename": filename.hex()})
        for name in ("para1", "para2", "para3"):
            if name in parts:
                report["fields"][name] = parts[name][1].decode("latin-1")


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()

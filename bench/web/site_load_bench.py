#!/usr/bin/python3
"""The web site under load on Apache with mod_php, PHP running as the
site's own account as on a rented host.

200 visitors ask state.php and fetch the picture every period; one visitor
sends a command every period. Prints the latency of state.php (median,
p99) against the static picture's under the same load, and how long each
command takes to be accepted; then holds the site's lock for a while, as a
command in progress does, to show that state.php does not wait for it.

Goals: state.php p99 <= 3x the picture's p99; every command answered
within 1 s. Exits 0 when both are met.

Needs apache2 and libapache2-mod-php; installs them (apt-get) when missing.
Run as root to have PHP run as a separate site account (created once,
"halvex-site"); as another user Apache and PHP run as that user.
"""
import argparse
import asyncio
import contextlib
import fcntl
import os
import pwd
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "web"))
import website  # noqa: E402

APACHE = "/usr/sbin/apache2"
MODULES = "/usr/lib/apache2/modules"
SITE_USER = "halvex-site"


def install_needs():
    missing = [p for p in ("apache2", "libapache2-mod-php8.2")
               if subprocess.run(["dpkg-query", "-W", "-f=${Status}", p], capture_output=True,
                                 text=True).stdout != "install ok installed"]
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    print("bench: installing " + " ".join(missing), file=sys.stderr)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True, env=env)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing,
                   check=True, env=env, stdout=subprocess.DEVNULL)
    # The package starts its own server on port 80; the bench starts its own.
    subprocess.run(sudo + ["service", "apache2", "stop"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def site_account():
    """The account PHP runs as: its own when the bench runs as root."""
    if os.geteuid() != 0:
        return pwd.getpwuid(os.geteuid())
    try:
        return pwd.getpwnam(SITE_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                        SITE_USER], check=True)
        return pwd.getpwnam(SITE_USER)


def apache_config(tmp, root, port, account):
    modules = ["mpm_prefork", "authz_core", "authz_host", "access_compat", "mime", "dir"]
    static = subprocess.run([APACHE, "-l"], capture_output=True, text=True).stdout
    lines = ["ServerRoot %s" % tmp, "Listen 127.0.0.1:%d" % port, "ServerName 127.0.0.1",
             "PidFile %s/apache.pid" % tmp, "ErrorLog %s/error.log" % tmp]
    for name in modules + (["log_config"] if "mod_log_config.c" not in static else []):
        lines.append("LoadModule %s_module %s/mod_%s.so" % (name, MODULES, name))
    lines.append("LoadModule php_module %s/libphp8.2.so" % MODULES)
    if os.geteuid() == 0:
        lines += ["User %s" % account.pw_name, "Group #%d" % account.pw_gid]
    lines += [
        'LogFormat "%h %l %u %t \\"%r\\" %>s %b \\"%{Referer}i\\" \\"%{User-Agent}i\\"" combined',
        "CustomLog %s/access.log combined" % tmp,
        "TypesConfig /etc/mime.types",
        "DocumentRoot %s" % root,
        "<Directory %s>" % root, "  AllowOverride All", "  Require all granted",
        # As careless hosts have it, and out of the site's reach.
        "  php_admin_flag display_errors on", "</Directory>",
        "DirectoryIndex index.php",
        "<FilesMatch \\.php$>", "  SetHandler application/x-httpd-php", "</FilesMatch>",
        # One PHP process a connection, as prefork with mod_php has it; enough
        # for every visitor's kept-alive connection.
        "StartServers 250", "MinSpareServers 32", "MaxSpareServers 400", "ServerLimit 400",
        "MaxRequestWorkers 400", "MaxConnectionsPerChild 0",
        "KeepAlive On", "MaxKeepAliveRequests 0", "KeepAliveTimeout 5",
    ]
    path = os.path.join(tmp, "apache.conf")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


class Connection:
    """One kept-alive HTTP/1.1 connection, as a browser holds per site."""

    def __init__(self, port):
        self.port = port
        self.reader = self.writer = None

    async def request(self, method, path, headers=(), body=b""):
        for attempt in range(2):
            if self.writer is None:
                self.reader, self.writer = await asyncio.open_connection("127.0.0.1", self.port)
            head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % (method, path, self.port)
            head += "".join("%s: %s\r\n" % h for h in headers)
            if body:
                head += "Content-Length: %d\r\n" % len(body)
            self.writer.write(head.encode() + b"\r\n" + body)
            try:
                return await self._response()
            except (ConnectionError, asyncio.IncompleteReadError):
                self.close()
                if attempt:
                    raise
        raise ConnectionError

    async def _response(self):
        status_line = await self.reader.readuntil(b"\r\n")
        headers = {}
        while True:
            line = await self.reader.readuntil(b"\r\n")
            if line == b"\r\n":
                break
            key, _, value = line.decode("latin-1").partition(":")
            headers[key.strip().lower()] = value.strip()
        if "content-length" in headers:
            body = await self.reader.readexactly(int(headers["content-length"]))
        elif headers.get("transfer-encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int((await self.reader.readuntil(b"\r\n")).split(b";")[0], 16)
                body += await self.reader.readexactly(size + 2)
                if size == 0:
                    break
        else:
            body = await self.reader.read()
            self.close()
        if headers.get("connection", "").lower() == "close":
            self.close()
        return int(status_line.split()[1]), headers, body

    def close(self):
        if self.writer is not None:
            self.writer.close()
        self.reader = self.writer = None


def oversized_bodies(port):
    """Bodies over the command's size and over post_max_size, with and
    without Content-Length, with display_errors on: 413 each, no word of
    the server in the answer."""
    ok = True
    for size in (1000, 9 * 1024 * 1024):
        for chunked in (False, True):
            connection = website.http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            body = b"op=home&x=" + b"a" * size
            connection.request("POST", "/halvex2/command.php", body=iter([body]) if chunked else body,
                               headers={"Content-Type": "application/x-www-form-urlencoded"},
                               encode_chunked=chunked)
            response = connection.getresponse()
            answer = response.read()
            connection.close()
            good = response.status == 413 and b"/" not in answer and b"Warning" not in answer
            ok = ok and good
            print("oversized body of %d bytes%s: %d %s" % (
                len(body), ", chunked" if chunked else "", response.status,
                "" if good else answer[:200]))
    return ok


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


async def token(port):
    connection = Connection(port)
    status, headers, _ = await connection.request("GET", "/halvex2/")
    connection.close()
    return headers["set-cookie"].split(";")[0].split("=", 1)[1]


async def visitor(port, cookie, period, until, state_times, picture_times, failures):
    connection = Connection(port)
    await asyncio.sleep(random.uniform(0, period))
    while time.monotonic() < until:
        started = time.monotonic()
        for path, times in (("/halvex2/state.php", state_times), ("/halvex2/live.jpg", picture_times)):
            begun = time.perf_counter()
            try:
                status, _, _ = await connection.request(
                    "GET", path, [("Cookie", "halvex_token=" + cookie)])
            except (OSError, asyncio.IncompleteReadError) as error:
                failures.append("%s: %s" % (path, error))
                connection.close()
                continue
            if status != 200:
                failures.append("%s: %d" % (path, status))
            times.append(time.perf_counter() - begun)
        await asyncio.sleep(max(0.0, period - (time.monotonic() - started)))
    connection.close()


async def commander(port, cookie, period, until, command_times, statuses):
    connection = Connection(port)
    value = 0
    while time.monotonic() < until:
        value = (value + 1) % 10
        body = ("op=pan&value=%d" % value).encode()
        begun = time.perf_counter()
        status, _, _ = await connection.request(
            "POST", "/halvex2/command.php",
            [("Cookie", "halvex_token=" + cookie),
             ("Content-Type", "application/x-www-form-urlencoded"),
             ("Origin", "http://127.0.0.1:%d" % port)], body)
        command_times.append(time.perf_counter() - begun)
        statuses.append(status)
        await asyncio.sleep(period + 0.05)
    connection.close()


async def load(port, cookies, period, seconds, lock_path=None):
    until = time.monotonic() + seconds
    state_times, picture_times, command_times, statuses, failures = [], [], [], [], []
    tasks = [visitor(port, c, period, until, state_times, picture_times, failures) for c in cookies[1:]]
    tasks.append(commander(port, cookies[0], period, until, command_times, statuses))
    if lock_path:
        async def hold():
            with open(lock_path, "a") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX)
                await asyncio.sleep(seconds)
        tasks.append(hold())
    await asyncio.gather(*tasks)
    return state_times, picture_times, command_times, statuses, failures


def report(name, state_times, picture_times, command_times, statuses, failures):
    ms = lambda v: "%.1f ms" % (v * 1000)  # noqa: E731
    state_p99, picture_p99 = percentile(state_times, 0.99), percentile(picture_times, 0.99)
    print("%s:" % name)
    print("  state.php  %6d requests: median %s, p99 %s" % (
        len(state_times), ms(statistics.median(state_times)), ms(state_p99)))
    print("  live.jpg   %6d requests: median %s, p99 %s" % (
        len(picture_times), ms(statistics.median(picture_times)), ms(picture_p99)))
    print("  state.php p99 / picture p99: %.2fx (goal <= 3x)" % (state_p99 / picture_p99))
    counts = {s: statuses.count(s) for s in sorted(set(statuses))}
    print("  commands   %6d: median %s, slowest %s, answers %s (goal: all within 1 s)" % (
        len(command_times), ms(statistics.median(command_times)), ms(max(command_times)), counts))
    if failures:
        print("  failed requests: %d (first: %s)" % (len(failures), failures[0]))
    return state_p99 <= 3 * picture_p99 and max(command_times) <= 1.0 and not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--visitors", type=int, default=200)
    parser.add_argument("--period-ms", type=int, default=1000)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--lock-seconds", type=float, default=10)
    args = parser.parse_args()
    install_needs()
    account = site_account()

    tmp = tempfile.mkdtemp(prefix="halvex-web-bench-", dir="/var/tmp")
    apache = None
    try:
        root = os.path.join(tmp, "htdocs")
        site_dir = os.path.join(root, "halvex2")
        private = os.path.join(tmp, "halvex-private")
        shutil.copytree(os.path.join(SOURCE_DIR, "web"), site_dir)
        config = dict(website.DEFAULT_CONFIG, period_ms=args.period_ms, private_dir=private,
                      places_per_address=args.visitors + 1)
        with open(os.path.join(site_dir, "config.php"), "w") as f:
            f.write("<?php\nreturn [\n" + "".join(
                "    %s => %s,\n" % (website.php_literal(k), website.php_literal(v))
                for k, v in config.items()) + "];\n")
        with open(os.path.join(site_dir, "command.txt"), "wb") as f:
            f.write(website.NO_COMMAND)
        with open(os.path.join(site_dir, "caminfo.txt"), "wb") as f:
            f.write(website.caminfo())
        ramp = bytes(v for y in range(480) for x in range(640)
                     for v in (x * 255 // 640, y * 255 // 480, (x ^ y) & 255))
        picture = subprocess.run(["cjpeg", "-quality", "85"], check=True, stdout=subprocess.PIPE,
                                 input=b"P6 640 480 255\n" + ramp).stdout
        with open(os.path.join(site_dir, "live.jpg"), "wb") as f:
            f.write(picture)
        os.mkdir(private, 0o700)
        for folder in (tmp, root):
            os.chmod(folder, 0o755)
        for directory, _, files in os.walk(root):
            for name in [directory] + [os.path.join(directory, n) for n in files]:
                os.chown(name, account.pw_uid, account.pw_gid)
        os.chown(private, account.pw_uid, account.pw_gid)

        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        apache = subprocess.Popen([APACHE, "-f", apache_config(tmp, root, port, account), "-DFOREGROUND"])
        website.wait_for(lambda: website.Site._answers(port), 10)
        print("Apache %s with mod_php on port %d, PHP as %s; %d visitors, period %d ms, picture %d KB" % (
            subprocess.run([APACHE, "-v"], capture_output=True, text=True).stdout.split()[2],
            port, account.pw_name, args.visitors, args.period_ms, len(picture) // 1024))
        period = args.period_ms / 1000
        lock_path = os.path.join(private, "command.lock")

        async def phases():
            cookies = [await token(port) for _ in range(args.visitors + 1)]
            # Every visitor's connection open and every Apache child started
            # before anything is timed.
            await load(port, cookies, period, 5)
            first = await load(port, cookies, period, args.seconds)
            second = await load(port, cookies, period, args.lock_seconds, lock_path)
            return first, second

        first, second = asyncio.run(phases())
        ok = report("under load (%.0f s)" % args.seconds, *first)
        ok = report("under load, the site's lock held by another script (%.0f s)" % args.lock_seconds,
                    *second) and ok
        ok = oversized_bodies(port) and ok
        with open(os.path.join(tmp, "error.log"), errors="replace") as f:
            errors = [line for line in f if "halvex site" in line or "PHP " in line]
        print("PHP errors in Apache's log: %d%s" % (len(errors), (" (first: %s)" % errors[0].strip()) if errors else ""))
        return 0 if ok else 1
    finally:
        if apache is not None:
            apache.terminate()
            with contextlib.suppress(subprocess.TimeoutExpired):
                apache.wait(20)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

"""The station's web site on real servers, for the tests of tests/web.

A Site is a temporary web host: a document root with the site copied into
one directory of it (the station's remote directory), the site's private
directory beside the document root, PHP's built-in server on the document
root and, when asked, pyftpdlib on the same root, as a rented web space with
FTP has them.
"""
import contextlib
import hashlib
import http.server
import json
import hmac
import http.client
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.parse

SOURCE_DIR = os.environ.get(
    "HALVEX_SOURCE_DIR",
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
WEB_DIR = os.path.join(SOURCE_DIR, "web")
PYTHON = "/usr/bin/python3"

DEFAULT_CONFIG = {
    "period_ms": 1000,
    "conflict_timeout": 60,
    "stale_periods": 3,
    "timezone": "UTC",
    "picture": "live.jpg",
    "camera_model": "Sony EVI-D30",
    "camera_address": 1,
    "pan_speed": 5,
    "tilt_speed": 5,
    "operations": ["pan", "tilt", "zoom", "home", "ae", "brighter", "darker"],
}


def wait_for(predicate, seconds, step=0.05):
    """Polls until predicate() is truthy; returns its last value."""
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def records(text):
    """Records of a station file as (first field, second field) pairs."""
    out = []
    for line in text.split("\r\n"):
        if not line:
            continue
        first, _, rest = line.partition(",")
        out.append((first.strip('"'), rest.strip('"')))
    return out


def station_file(pairs, quote_second=True):
    """A record file in the station's form: Shift-JIS, CR LF."""
    lines = []
    for first, second in pairs:
        value = '"%s"' % second if quote_second else str(second)
        lines.append('"%s",%s\r\n' % (first, value))
    return "".join(lines).encode("cp932")


def caminfo(user="", time_text="", model="Sony EVI-D30", address=1, receive="0",
            zoom=0, tilt=0, pan=0, ae=1, power=1):
    """caminfo.txt as the station writes it: "key",value, ten records."""
    return "".join([
        '"ユーザーＩＤ=","%s"\r\n' % user,
        '"指令時間=","%s"\r\n' % time_text,
        '"カメラ機種=","%s"\r\n' % model,
        '"カメラアドレス(1-7)=",%d\r\n' % address,
        '"受信状態(OK=0/ERROR=1)=","%s"\r\n' % receive,
        '"Tele/Wide方向への移動カウンタ（0～＋10）=",%d\r\n' % zoom,
        '"Down/Up方向への移動カウンタ（-10～＋10）=",%d\r\n' % tilt,
        '"Left/Right方向への移動カウンタ（-10～＋10）=",%d\r\n' % pan,
        '"AEの有効/無効判定フラグ（1=有効/0＝無効）=",%d\r\n' % ae,
        '"電源のON/OFF状態フラグ(1=ON/0=OFF)=",%d\r\n' % power,
    ]).encode("cp932")


def one_record(value, remark):
    """The station's own one-record command.txt ("No Command", "Live Stop")."""
    return ('"%s","%s"\r\n' % (value, remark)).encode("cp932")


NO_COMMAND = one_record("No Command", "現在コマンド送信されておりません")
LIVE_STOP = one_record("Live Stop", "現在Halvex未稼動です")


def php_literal(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        return "'" + value.replace("\\", "\\\\").replace("'", "\\'") + "'"
    if isinstance(value, list):
        return "[" + ", ".join(php_literal(v) for v in value) + "]"
    if isinstance(value, dict):
        return "[" + ", ".join("%s => %s" % (php_literal(k), php_literal(v))
                               for k, v in value.items()) + "]"
    raise TypeError(value)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Process:
    """A child process that ends with the test, whatever happens."""

    def __init__(self, argv, **kwargs):
        self.log = tempfile.TemporaryFile()
        self.popen = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=kwargs.pop("stdout", self.log),
                                      stderr=kwargs.pop("stderr", self.log), **kwargs)

    def output(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")

    def stop(self, signal_first=True):
        if self.popen.poll() is None:
            if signal_first:
                self.popen.terminate()
            try:
                self.popen.wait(10)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait(10)
        for stream in (self.popen.stdin, self.popen.stdout, self.popen.stderr):
            if stream:
                stream.close()
        self.log.close()


class Site:
    """A temporary web host serving the site from ROOT/<directory>."""

    def __init__(self, directory="halvex2", **config):
        self.tmp = tempfile.TemporaryDirectory(prefix="halvex-web-")
        self.root = os.path.join(self.tmp.name, "htdocs")
        self.dir = os.path.join(self.root, directory)
        self.directory = directory
        self.private = os.path.join(self.tmp.name, "halvex-private")
        shutil.copytree(WEB_DIR, self.dir)
        self.configure(**config)
        self.php = None
        self.ftp = None
        self.port = None

    def configure(self, **overrides):
        config = dict(DEFAULT_CONFIG, private_dir=self.private)
        config.update(overrides)
        body = "".join("    %s => %s,\n" % (php_literal(k), php_literal(v)) for k, v in config.items())
        with open(os.path.join(self.dir, "config.php"), "w", encoding="utf-8") as f:
            f.write("<?php\nreturn [\n" + body + "];\n")

    def start_php(self, workers=4, ini=("display_errors=stderr",)):
        # The built-in server runs one request at a time unless it forks
        # workers; the station, the page and the tests ask at once.
        env = dict(os.environ, PHP_CLI_SERVER_WORKERS=str(workers))
        for _ in range(5):
            port = free_port()
            # The tests rewrite config.php between requests: no cached copy.
            settings = [argument for setting in ("opcache.revalidate_freq=0",) + tuple(ini)
                        for argument in ("-d", setting)]
            php = Process(["php"] + settings + ["-d", "log_errors=1",
                                                "-S", "127.0.0.1:%d" % port, "-t", self.root], env=env)
            if wait_for(lambda: self._answers(port) or php.popen.poll() is not None, 10) and \
                    php.popen.poll() is None:
                self.php, self.port = php, port
                return
            php.stop()
        raise RuntimeError("php -S did not start")

    def start_ftp(self, user="cam", password="secret", greet_delay=0.0):
        """pyftpdlib on the document root; `greet_delay` makes every FTP
        session that much longer, as a distant host does."""
        launcher = os.path.join(SOURCE_DIR, "tests", "support", "ftp", "pyftpd_launcher.py")
        ftp = Process([PYTHON, launcher, "--root", self.root, "--user", "%s:%s" % (user, password),
                       "--greet-delay", str(greet_delay)], stdout=subprocess.PIPE)
        line = ftp.popen.stdout.readline().decode()
        if not line.startswith("PORT "):
            ftp.stop()
            raise RuntimeError("pyftpdlib did not start: " + ftp.output())
        self.ftp = ftp
        return int(line.split()[1])

    @staticmethod
    def _answers(port):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return True
        except OSError:
            return False

    def url(self, name=""):
        return "http://127.0.0.1:%d/%s/%s" % (self.port, urllib.parse.quote(self.directory), name)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def secret(self):
        with open(os.path.join(self.private, "secret.key")) as f:
            return f.read()

    def user_id(self, token):
        """The ID the site writes for a visitor's token."""
        return hmac.new(self.secret().encode(), token.encode(), hashlib.sha256).hexdigest()[:24]

    def request(self, name, data=None, cookie=None, headers=None, method=None, source=None,
                chunked=False):
        """(status, headers, body) of one request; `source` is the client's
        loopback address (127.0.0.x), as different visitors have."""
        connection = http.client.HTTPConnection(
            "127.0.0.1", self.port, timeout=10,
            source_address=(source, 0) if source else None)
        try:
            all_headers = dict(headers or {})
            if cookie is not None:
                all_headers["Cookie"] = "halvex_token=" + cookie
            path = "/%s/%s" % (urllib.parse.quote(self.directory), name)
            if chunked:
                connection.request(method or "POST", path, body=iter([data]), headers=all_headers,
                                   encode_chunked=True)
            else:
                connection.request(method or ("POST" if data is not None else "GET"), path,
                                   body=data, headers=all_headers)
            response = connection.getresponse()
            return response.status, response.headers, response.read()
        finally:
            connection.close()

    def new_token(self, source=None):
        """A token as the page issues it, from a real visit."""
        status, headers, _ = self.request("", source=source)
        assert status == 200, status
        cookie = headers.get("Set-Cookie", "")
        assert cookie.startswith("halvex_token="), cookie
        return cookie.split(";")[0].split("=", 1)[1]

    def close(self):
        for process in (self.php, self.ftp):
            if process:
                process.stop()
        self.tmp.cleanup()


@contextlib.contextmanager
def chromium(artifact_dir=None, width=1280, height=1000):
    """A headless Chromium through Debian's chromedriver."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--disable-gpu", "--no-proxy-server",
                     "--window-size=%d,%d" % (width, height), "--lang=ja"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        yield driver
    finally:
        driver.quit()


def artifact_path(name):
    """Where a test keeps a screenshot: the build's test directory."""
    directory = os.environ.get("HALVEX_ARTIFACT_DIR", tempfile.gettempdir())
    os.makedirs(directory, exist_ok=True)
    return os.path.join(directory, name)


class FetchWatch:
    """An HTTP relay in front of the site that notes when each fetch of
    command.txt has been answered, so that a test can act a set time after
    the station's fetch."""

    def __init__(self, site_port):
        watch = self
        self.fetched = []
        self.condition = threading.Condition()

        class Relay(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802
                connection = http.client.HTTPConnection("127.0.0.1", site_port, timeout=10)
                try:
                    connection.request("GET", self.path, headers={"Cache-Control": "no-cache"})
                    response = connection.getresponse()
                    body = response.read()
                finally:
                    connection.close()
                self.send_response(response.status)
                self.send_header("Content-Type", response.getheader("Content-Type", "text/plain"))
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                self.wfile.flush()
                if self.path.split("?")[0].endswith("/command.txt"):
                    with watch.condition:
                        watch.fetched.append((time.time(), body))
                        watch.condition.notify_all()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Relay)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def next_fetch_after(self, wall_time, seconds):
        """The wall time of the first answered fetch after wall_time, or None."""
        deadline = time.monotonic() + seconds
        with self.condition:
            while True:
                later = [t for t, _ in self.fetched if t > wall_time]
                if later:
                    return later[0]
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.condition.wait(left)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Visitor:
    """A visitor without a browser: a token from a visit, posts and looks at
    the state from one loopback address (127.0.0.x) as one home does."""

    def __init__(self, site, address):
        self.site = site
        self.address = address
        self.token = site.new_token(source=address)

    def post(self, body):
        status, _, answer = self.site.request(
            "command.php", data=body.encode(), cookie=self.token,
            headers={"Content-Type": "application/x-www-form-urlencoded"}, source=self.address)
        return status, json.loads(answer)

    def state(self):
        status, _, answer = self.site.request("state.php", cookie=self.token, source=self.address)
        assert status == 200, answer
        return json.loads(answer)

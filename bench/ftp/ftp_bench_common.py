"""What the FTP benchmarks share: the servers they start, one timed run of a
client, paired runs of tovrasend and curl, and how a one-shot figure is
printed.

A run is measured from the process itself (os.wait4): wall time and the CPU
time of the child (user + system). Its peak resident size is not taken from
there: a child's ru_maxrss counts the resident size of the process it was
forked from (Linux keeps the larger of the two at exec), which for a child
of this Python process is Python's own. GNU time, a process of about 1 MB,
starts the client instead and reports its peak (%M). curl is asked
for the times of each of its transfers (-w), so that where it waits is
printed: before its data flows (connect, login, TLS handshakes and any stall
there) and outside its transfers (start-up, the close of the connection).
"""
import collections
import os
import socket
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = os.path.join(HERE, "..", "..", "tests", "support", "ftp", "pyftpd_launcher.py")
VSFTPD = "/usr/sbin/vsftpd"
GNU_TIME = "/usr/bin/time"

# A run of a client whose wall time passes its fastest run by this much is
# counted as a stall.
STALL_SECONDS = 0.05

Run = collections.namedtuple("Run", "wall cpu rss_kb before outside")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Server:
    """A started FTP server: its port, the directory uploads land in, and
    the CA certificate a client must trust (None without TLS)."""

    def __init__(self, name, process, port, upload_dir, cert=None, stop_by_stdin=False):
        self.name = name
        self.process = process
        self.port = port
        self.upload_dir = upload_dir
        self.cert = cert
        self._stop_by_stdin = stop_by_stdin

    def stop(self):
        if self._stop_by_stdin:
            self.process.stdin.close()
        else:
            self.process.terminate()
        self.process.wait(timeout=10)


def start_pyftpdlib(work):
    """pyftpdlib with anonymous write into work/pyftpd."""
    root = os.path.join(work, "pyftpd")
    os.makedirs(root)
    process = subprocess.Popen([sys.executable, LAUNCHER, "--root", root,
                                "--anonymous", "elradfmw"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if not line.startswith("PORT "):
        raise SystemExit("the FTP server did not start")
    return Server("pyftpdlib", process, int(line.split()[1]), root, stop_by_stdin=True)


def start_vsftpd(work, tls):
    """Debian's vsftpd on a free loopback port with a configuration written
    here: anonymous upload into work/vsftpd/up. With tls, a self-signed
    certificate is made, TLS is required for the login and every data
    connection, data connections must resume the control connection's
    session, ciphers HIGH."""
    if not os.path.exists(VSFTPD):
        raise SystemExit("vsftpd is needed (scripts/setup.sh)")
    base = os.path.join(work, "vsftpd")
    upload_dir = os.path.join(base, "up")
    empty = os.path.join(base, "empty")
    os.makedirs(upload_dir)
    os.makedirs(empty)
    port = free_port()
    lines = [
        "listen=YES", "listen_address=127.0.0.1", "listen_port=%d" % port, "background=NO",
        "run_as_launching_user=YES", "anonymous_enable=YES", "no_anon_password=YES",
        "local_enable=NO", "write_enable=YES", "anon_upload_enable=YES",
        "anon_other_write_enable=YES", "anon_root=%s" % base, "anon_umask=022",
        "secure_chroot_dir=%s" % empty, "seccomp_sandbox=NO", "xferlog_enable=NO",
    ]
    cert = None
    if tls:
        cert, key = os.path.join(base, "cert.pem"), os.path.join(base, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        lines += ["ssl_enable=YES", "allow_anon_ssl=YES", "force_anon_logins_ssl=YES",
                  "force_anon_data_ssl=YES", "require_ssl_reuse=YES", "ssl_ciphers=HIGH",
                  "rsa_cert_file=%s" % cert, "rsa_private_key_file=%s" % key]
    config = os.path.join(base, "vsftpd.conf")
    with open(config, "w") as out:
        out.write("\n".join(lines + [""]))
    process = subprocess.Popen([VSFTPD, config], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as probe:
                if probe.recv(64).startswith(b"220"):
                    return Server("vsftpd", process, port, upload_dir, cert)
        except OSError:
            time.sleep(0.05)
    process.kill()
    raise SystemExit("vsftpd did not start")


def curl_timing():
    """curl options that print, for each transfer on a line, the time until
    its data began to flow and its total time."""
    return ["-w", "%{time_pretransfer} %{time_total}\\n"]


def run(command, curl=False, peak_file=None):
    """One run of a client: a Run, or SystemExit when it failed. The command
    is started itself, never through env(1), whose own start would count.
    For curl (started with curl_timing()), before is the time its transfers
    spent before their data flowed and outside the wall time not spent in its
    transfers; both None for other clients. With peak_file, GNU time starts
    the client and writes its peak resident size there (rss_kb); without,
    rss_kb is None."""
    if peak_file:
        if not os.path.exists(GNU_TIME):
            raise SystemExit("GNU time is needed (scripts/setup.sh)")
        command = [GNU_TIME, "-f", "%M", "-o", peak_file] + command
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE if curl else subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    out = process.stdout.read() if curl else b""
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    process.stderr.close()
    if curl:
        process.stdout.close()
    if process.returncode != 0:
        raise SystemExit("failed: %s" % " ".join(command))
    before = outside = None
    if curl:
        times = [line.split() for line in out.decode().splitlines()]
        before = sum(float(t[0]) for t in times)
        outside = elapsed - sum(float(t[1]) for t in times)
    rss_kb = None
    if peak_file:
        with open(peak_file) as peak:
            rss_kb = int(peak.read().split()[-1])
    return Run(elapsed, usage.ru_utime + usage.ru_stime, rss_kb, before, outside)


def make_file(path, size):
    with open(path, "wb") as out:
        block = os.urandom(1 << 20)
        left = size
        while left > 0:
            out.write(block[:min(left, len(block))])
            left -= len(block)


def clean(root):
    for name in os.listdir(root):
        os.remove(os.path.join(root, name))


def verdict(ratio, goal, at_most=True):
    met = ratio <= goal if at_most else ratio >= goal
    return "%.2fx (goal %s %.1fx: %s)" % (ratio, "<=" if at_most else ">=", goal,
                                          "met" if met else "missed")


def stalls(name, runs):
    """The runs of one client slower than its fastest by STALL_SECONDS or more."""
    fastest = min(r.wall for r in runs)
    slow = [r.wall - fastest for r in runs if r.wall - fastest >= STALL_SECONDS]
    if not slow:
        return "%s: no stall" % name
    return "%s: %d of %d runs stalled, %.3f s / %.3f s over its fastest (min / max)" % (
        name, len(slow), len(runs), min(slow), max(slow))


def report_one_shot(label, ours, theirs, wall_goal=1.0, cpu_goal=1.3):
    """Prints wall and CPU time, min and median, of paired one-shot runs, the
    ratios to curl with their goals, and the stalls of each client."""
    def figures(runs, field):
        values = [getattr(r, field) for r in runs]
        return min(values), statistics.median(values)

    print("%s, %d paired runs, min / median:" % (label, len(ours)))
    for field, goal, what in (("wall", wall_goal, "wall"), ("cpu", cpu_goal, "CPU (user+sys)")):
        o, c = figures(ours, field), figures(theirs, field)
        print("  %-15s tovrasend %.4f s / %.4f s; curl %.4f s / %.4f s; ratio min %s, median %s"
              % (what, o[0], o[1], c[0], c[1], verdict(o[0] / c[0], goal),
                 verdict(o[1] / c[1], goal)))
    for field, what in (("before", "before its data flowed (connect, login, handshakes, waits)"),
                        ("outside", "outside its transfers (start-up, close)")):
        values = sorted(getattr(r, field) for r in theirs)
        print("  curl %s: min %.4f s median %.4f s max %.4f s"
              % (what, values[0], statistics.median(values), values[-1]))
    print("  stalls: %s; %s" % (stalls("tovrasend", ours), stalls("curl", theirs)))

#!/usr/bin/python3
"""The whole station headless against a GStreamer pipeline doing the same job.

  station_bench.py --station PATH --settings PATH [--visca-sim PATH]
                   [--seconds 60] [--pairs 3] [--data-parent DIR] [--driver-index N]
                   [--rows live,idle,external]

The station runs live on the LAN channel (1 s period) on its built-in test
pattern (videotestsrc, pattern ball, 320x240 at 30 fps, in I420), and
publishes one JPEG a second, at full size and at half size, measured apart.
Its peer is

  gst-launch-1.0 videotestsrc is-live=true pattern=ball
      ! video/x-raw,framerate=30/1,width=320,height=240 ! videorate
      ! video/x-raw,framerate=1/1 [! videoscale ! video/x-raw,width=160,height=120]
      ! jpegenc ! multifilesink location=...

Each measure is the CPU seconds of all the process's threads (utime + stime
from /proc/PID/stat) over the run's window, after a start-up the window
leaves out; station and pipeline runs alternate, pair after pair, and the
median of the pairs is compared. The idle station (live off, external control
off) is measured the same way, in CPU seconds per minute. Resident sizes are
VmHWM (peak) and VmRSS (at the window's end) from /proc/PID/status.

The external control row runs the live station (LAN, full size) with external
control off and on, alternating, against the camera simulator (visca-sim, COM1
pointed at its terminal): every few seconds a visitor's pan is written into
command.txt, which the remote service carries out on the serial line. The
medians of the peak resident sizes are compared.

The data directories lie on the file system of DIR (default: the parent of
the station's data directory, $XDG_DATA_HOME or ~/.local/share), never on
tmpfs. STATION_BENCH_SECONDS and STATION_BENCH_PAIRS override the defaults
for a quick run.
"""
import argparse
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 320, 240
START_UP_SECONDS = 4
LIVE_GOAL = 2.0
IDLE_GOAL = 0.1
RSS_GOAL = 3.0
EXTERNAL_RSS_GOAL = 1.3
# A new visitor command this often during an external control run.
COMMAND_SECONDS = 5
ROWS = ("live", "idle", "external")
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15; the split starts at field 3.
    return (int(fields[11]) + int(fields[12])) / TICKS


def memory_kb(pid):
    values = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                values[key] = int(rest.split()[0])
    return values


def file_system(path):
    out = subprocess.run(["stat", "-f", "-c", "%T", path], capture_output=True, text=True)
    return out.stdout.strip()


def measure(command, env, seconds, log_path, every=None):
    """CPU seconds over the window, peak and current resident kB.

    every: (period, call) calls call(n) at the window's start and then every
    period seconds, n counting from 0."""
    with open(log_path, "w") as log:
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=log)
        try:
            time.sleep(START_UP_SECONDS)
            if process.poll() is not None:
                raise SystemExit("%s ended early; see %s" % (command[0], log_path))
            start = cpu_seconds(process.pid)
            wait_through(seconds, every)
            used = cpu_seconds(process.pid) - start
            memory = memory_kb(process.pid)
        finally:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    return used, memory["VmHWM"], memory["VmRSS"]


def wait_through(seconds, every):
    if every is None:
        time.sleep(seconds)
        return
    period, call = every
    begin = time.monotonic()
    n = 0
    while True:
        call(n)
        n += 1
        left = begin + seconds - time.monotonic()
        if left <= 0:
            return
        time.sleep(min(period, left))


def command_file(path, n):
    """A visitor's pan (operation 4) as the web site writes command.txt:
    CP932, CR LF, one "value","remark" record a line; pans alternate."""
    when = time.strftime("%Y/%m/%d %H:%M:%S")
    quoted = '"%s","%s"\r\n'
    bare = '%s,"%s"\r\n'
    text = (quoted % ("bench-visitor", "ユーザーＩＤ") + quoted % (when, "指令時間")
            + bare % (4, "コマンド") + quoted % ("Sony EVI-D30", "カメラ機種")
            + quoted % (1, "アドレス") + quoted % (5, "チルト速度") + quoted % (5, "パン速度")
            + bare % (0, "ズーム") + bare % (0, "チルト") + bare % (6 if n % 2 == 0 else -6, "パン")
            + bare % (1, "AE") + bare % (1, "電源"))
    temporary = path + ".part"
    with open(temporary, "wb") as out:
        out.write(text.encode("cp932"))
    os.replace(temporary, path)


class Camera:
    """visca-sim on a pseudo-terminal, with COM1 pointed at it."""

    def __init__(self, program, config_home, log_path):
        self.log = open(log_path, "w")
        # --stdin-exit: the simulator ends with the bench even if the bench dies.
        self.process = subprocess.Popen([program, "--completion-ms", "300", "--stdin-exit"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.log)
        ready, _, _ = select.select([self.process.stdout], [], [], 5)
        terminal = self.process.stdout.readline().decode().strip() if ready else ""
        if not terminal:
            self.close()
            raise SystemExit("visca-sim printed no terminal; see %s" % log_path)
        ports = os.path.join(config_home, "varro6")
        os.makedirs(ports, exist_ok=True)
        with open(os.path.join(ports, "ports.conf"), "w") as conf:
            conf.write("COM1=%s\n" % terminal)

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


class Bench:
    def __init__(self, args, root):
        self.args = args
        self.root = root
        self.env = dict(os.environ)
        self.env["QT_QPA_PLATFORM"] = "offscreen"
        self.env["XDG_CONFIG_HOME"] = os.path.join(root, "config")
        self.env["XDG_RUNTIME_DIR"] = os.path.join(root, "runtime")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.runs = 0

    def fresh_dir(self, name):
        self.runs += 1
        path = os.path.join(self.root, "%s-%d" % (name, self.runs))
        os.makedirs(path)
        return path

    def settings(self, data_dir, reduction, external):
        def run(*arguments):
            subprocess.run([self.args.settings, "--data-dir", data_dir] + list(arguments),
                           check=True, stdout=subprocess.DEVNULL, env=self.env)
        run("seed")
        run("set", "set.txt", "2", os.path.join(data_dir, "live.bmp"))
        run("set", "set.txt", "3", os.path.join(data_dir, "live.jpg"))
        run("set", "set.txt", "12", "1000")
        run("set", "gamenset.txt", "1", str(self.args.driver_index))
        run("set", "gamenset.txt", "2", "1")
        run("set", "gamenset.txt", "3", str(reduction))
        run("set", "gamenset.txt", "4", "1" if external else "0")

    def station(self, reduction, live, external=False):
        data_dir = self.fresh_dir("station")
        self.settings(data_dir, reduction, external=external)
        command = [self.args.station, "--data-dir", data_dir] + (["--live"] if live else [])
        log = os.path.join(data_dir, "station.log")
        every = None
        if external:
            commands = os.path.join(data_dir, "command.txt")
            every = (COMMAND_SECONDS, lambda n: command_file(commands, n))
        used, peak, rss = measure(command, self.env, self.args.seconds, log, every)
        with open(log, errors="replace") as lines:
            text = lines.read()
        shots = text.count("published")
        if live and shots == 0:
            raise SystemExit("the station published no JPEG; see %s" % log)
        if external and "remote command 4 of bench-visitor" not in text:
            raise SystemExit("the remote service carried out no command; see %s" % log)
        if external:
            return used, peak, rss, shots, text.count("remote command 4")
        return used, peak, rss, shots

    def pipeline(self, reduction):
        out_dir = self.fresh_dir("pipeline")
        scale = []
        if reduction:
            scale = ["!", "videoscale", "!",
                     "video/x-raw,width=%d,height=%d" % (WIDTH // 2, HEIGHT // 2)]
        command = (["gst-launch-1.0", "-q", "videotestsrc", "is-live=true", "pattern=ball", "!",
                    "video/x-raw,framerate=30/1,width=%d,height=%d" % (WIDTH, HEIGHT), "!",
                    "videorate", "!", "video/x-raw,framerate=1/1"] + scale +
                   ["!", "jpegenc", "!", "multifilesink",
                    "location=" + os.path.join(out_dir, "peer-%05d.jpg")])
        used, peak, rss = measure(command, self.env, self.args.seconds,
                                  os.path.join(out_dir, "pipeline.log"))
        files = len([name for name in os.listdir(out_dir) if name.endswith(".jpg")])
        return used, peak, rss, files


def spread(values):
    ordered = sorted(values)
    return ordered[0], statistics.median(ordered), ordered[-1]


def spread_text(values, unit=""):
    low, mid, high = spread(values)
    return "%.3f / %.3f / %.3f%s" % (low, mid, high, unit)


def kb_text(values):
    return spread_text(values).replace(".000", "")


def external_row(bench, args):
    """Peak resident size of the live station with external control on
    against the same station with it off; True when the goal is met."""
    camera = Camera(args.visca_sim, bench.env["XDG_CONFIG_HOME"],
                    os.path.join(bench.root, "visca-sim.log"))
    label = "full size %dx%d" % (WIDTH, HEIGHT)
    peaks = {False: [], True: []}
    try:
        for pair in range(args.pairs):
            order = (False, True) if pair % 2 == 0 else (True, False)
            for external in order:
                result = bench.station(0, live=True, external=external)
                used, peak, rss, shots = result[:4]
                peaks[external].append(peak)
                commands = " %d remote commands" % result[4] if external else ""
                print("  station external %-3s %-20s %7.3f CPU s/min  VmHWM %6d kB  VmRSS %6d kB"
                      "  %d JPEGs%s" % ("on" if external else "off", label,
                                        used * 60.0 / args.seconds, peak, rss, shots, commands),
                      flush=True)
    finally:
        camera.close()
    ratio = statistics.median(peaks[True]) / statistics.median(peaks[False])
    print("peak resident size, external control on (LAN, visca-sim): %s kB, off: %s kB, "
          "ratio %.2f (goal <= %.1f)" % (kb_text(peaks[True]), kb_text(peaks[False]), ratio,
                                          EXTERNAL_RSS_GOAL))
    return ratio <= EXTERNAL_RSS_GOAL


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--station", required=True)
    parser.add_argument("--settings", required=True, help="the halvex-settings tool")
    parser.add_argument("--visca-sim", help="the camera simulator (default: beside --settings)")
    parser.add_argument("--rows", default=",".join(ROWS),
                        help="which rows to run, of " + ",".join(ROWS))
    parser.add_argument("--seconds", type=float,
                        default=float(os.environ.get("STATION_BENCH_SECONDS", 60)))
    parser.add_argument("--pairs", type=int, default=int(os.environ.get("STATION_BENCH_PAIRS", 3)))
    default_parent = os.environ.get("XDG_DATA_HOME") or os.path.expanduser("~/.local/share")
    parser.add_argument("--data-parent", default=default_parent)
    parser.add_argument("--driver-index", type=int, default=0,
                        help="the test pattern's index: the number of cameras on the machine")
    args = parser.parse_args()
    rows = [row for row in args.rows.split(",") if row]
    if not rows or any(row not in ROWS for row in rows):
        raise SystemExit("--rows takes some of " + ",".join(ROWS))
    if args.visca_sim is None:
        args.visca_sim = os.path.join(os.path.dirname(args.settings), "visca-sim")
    if "external" in rows and not os.access(args.visca_sim, os.X_OK):
        raise SystemExit("the camera simulator is missing: %s (--visca-sim)" % args.visca_sim)

    if shutil.which("gst-launch-1.0") is None:
        raise SystemExit("gst-launch-1.0 is missing (gstreamer1.0-tools)")
    os.makedirs(args.data_parent, exist_ok=True)
    kind = file_system(args.data_parent)
    if kind in ("tmpfs", "ramfs"):
        raise SystemExit("%s is on %s: the bench measures a real disk" % (args.data_parent, kind))
    cameras = [name for name in os.listdir("/dev") if name.startswith("video")]
    if cameras and args.driver_index == 0:
        print("note: %d video device(s) found; the test pattern comes after the cameras "
              "(--driver-index)" % len(cameras))

    root = tempfile.mkdtemp(prefix="station_bench-", dir=args.data_parent)
    print("data directories in %s (%s); %g s windows, %d pairs, %dx%d"
          % (root, kind, args.seconds, args.pairs, WIDTH, HEIGHT))
    bench = Bench(args, root)
    per_minute = 60.0 / args.seconds
    met = True
    try:
        peaks = {"station": [], "pipeline": []}
        sizes = ((0, "full size %dx%d" % (WIDTH, HEIGHT)),
                 (1, "half size %dx%d" % (WIDTH // 2, HEIGHT // 2)))
        for reduction, label in (sizes if "live" in rows else ()):
            ours, peer = [], []
            for pair in range(args.pairs):
                # Alternate which goes first, so a drift in load hits both alike.
                order = ("station", "pipeline") if pair % 2 == 0 else ("pipeline", "station")
                for who in order:
                    if who == "station":
                        used, peak, rss, shots = bench.station(reduction, live=True)
                        ours.append(used * per_minute)
                    else:
                        used, peak, rss, shots = bench.pipeline(reduction)
                        peer.append(used * per_minute)
                    peaks[who].append(peak)
                    print("  %-8s %-20s %7.3f CPU s/min  VmHWM %6d kB  VmRSS %6d kB  %d JPEGs"
                          % (who, label, used * per_minute, peak, rss, shots), flush=True)
            ratio = statistics.median(ours) / statistics.median(peer)
            met = met and ratio <= LIVE_GOAL
            print("live, %s: station %s CPU s/min, pipeline %s, ratio %.2f (goal <= %.1f)"
                  % (label, spread_text(ours), spread_text(peer), ratio, LIVE_GOAL), flush=True)

        idle = []
        for _ in range(args.pairs if "idle" in rows else 0):
            used, peak, rss, _ = bench.station(0, live=False)
            idle.append(used * per_minute)
            peaks["station"].append(peak)
            print("  idle station         %7.3f CPU s/min  VmHWM %6d kB  VmRSS %6d kB"
                  % (used * per_minute, peak, rss), flush=True)
        if idle:
            idle_median = statistics.median(idle)
            met = met and idle_median < IDLE_GOAL
            print("idle (live off, external control off): %s CPU s/min (goal < %.1f)"
                  % (spread_text(idle), IDLE_GOAL))

        if peaks["station"] and peaks["pipeline"]:
            ours_peak = statistics.median(peaks["station"])
            peer_peak = statistics.median(peaks["pipeline"])
            rss_ratio = ours_peak / peer_peak
            met = met and rss_ratio <= RSS_GOAL
            print("peak resident size: station %s kB, pipeline %s kB, ratio %.2f (goal <= %.1f)"
                  % (kb_text(peaks["station"]), kb_text(peaks["pipeline"]), rss_ratio, RSS_GOAL))

        if "external" in rows:
            met = external_row(bench, args) and met
        print("goals: %s" % ("met" if met else "NOT met"))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())

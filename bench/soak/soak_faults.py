#!/usr/bin/python3
"""The station live for half an hour while its peers fail on a schedule.

  soak_faults.py [--scale 1.0] [--period-ms 1000] [--station PATH]
                 [--settings-tool PATH] [--log FILE] [--record FILE]
  soak_faults.py --replay FILE

halvex-station runs live on the internet channel at a 1 s period, uploading
to the switchable pyftpdlib server of the fault tests, with a web server in
front of the upload folder, the fault-test camera (HALVEX_TEST_CAMERA) and
an alert command. Its data directory lies on a 300 MB tmpfs mounted for the
run: that small disk is the one the "data disk full" fault fills. The
schedule, in minutes from the first published shot (--scale multiplies
every time; 0.1 is a three-minute trial):

   0- 3 clean            14-16 clean
   3- 6 server down      16-18 data disk full
   6- 8 clean            18-20 clean
   8-10 camera frozen    20-22 server answers 421
  10-12 clean            22-30 clean
  12-14 camera gone

A shot counts as published when point.txt on the server changes; the shot
time it carries says which period the shot belongs to. A period is clean
when all of it lies outside the faults and after the recovery from the last
one. The recovery of a fault is the time from its end to the first shot
published after it, and its bound is one period and one back-off step:

  server down, 421   the period + 2 s, the first retry pause of an upload
  data disk full     the same: the station has no pause of its own for it
  camera frozen      the period + the camera's restart pause in force at the
                     fault's end (1 s, doubling up to 60 s: the longest the
                     pace can have reached in the fault's length) + 1 s to
                     open the camera again
  camera gone        the period + the 2 s at which a camera that went away
                     is looked for + 1 s to open it again

Resident size (VmRSS) and open descriptors of the station come from /proc
after the warm-up (a minute) and at the end. Exit status 0 only when every
clean period published, every recovery kept its bound, the descriptors did
not grow and the resident size grew by at most 5 %. --record keeps what the
run saw as JSON, and --replay prints its figures again.
"""
import argparse
import csv
import datetime
import json
import math
import os
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# The fault tests' server, web server and child process, shared rather than copied.
os.environ.setdefault("HALVEX_SOURCE_DIR", SOURCE_DIR)
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "station", "program"))
import station_faults_test as faults  # noqa: E402

faults.SUPPORT = os.path.join(SOURCE_DIR, "tests", "support")

DISK_SIZE = "300m"
UPLOAD_STEP_S = 2.0
CAMERA_FIRST_STEP_S = 1.0
CAMERA_LAST_STEP_S = 60.0
CAMERA_LOST_POLL_S = 2.0
CAMERA_OPEN_S = 1.0
WARM_UP_S = 60.0
# Allocator arenas settle over the first fault of each kind; more than this
# share of growth from the warm-up to the end is not flat.
RSS_GROWTH_LIMIT = 0.05
SAMPLE_S = 10.0


def camera_step_bound(fault_s):
    """The longest restart pause the pace can have reached within fault_s:
    every pause before the pending one has run out in full."""
    step, elapsed = CAMERA_FIRST_STEP_S, 0.0
    while step < CAMERA_LAST_STEP_S and elapsed + step <= fault_s:
        elapsed += step
        step = min(2 * step, CAMERA_LAST_STEP_S)
    return step


class Fault:
    def __init__(self, name, start_min, length_min, begin, end, bound_s):
        self.name, self.begin, self.end, self.bound_s = name, begin, end, bound_s
        self.start_min, self.length_min = start_min, length_min
        self.began = self.ended = None  # wall-clock times


class Soak:
    """The fault tests' rig (servers, camera, alert, station, watcher of
    point.txt) on a data disk of its own, run to a schedule."""

    def __init__(self, args):
        self.args = args
        self.period_s = args.period_ms / 1000.0
        self.samples = []  # (wall time, resident kB, descriptors)
        self.disk = None
        self.rig = faults.StationFaultsTest()
        # The rig's times are monotonic; the shot times in point.txt are the wall clock's.
        self.wall_offset = time.time() - time.monotonic()

    # --- the peers and the station -------------------------------------

    def start(self):
        self.disk = tempfile.mkdtemp(prefix="halvex-soak-disk-")
        mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + DISK_SIZE, "tmpfs",
                                self.disk], capture_output=True, text=True)
        if mount.returncode:
            os.rmdir(self.disk)
            self.disk = None
            raise RuntimeError("cannot mount the %s data disk (tmpfs; needs root): %s"
                               % (DISK_SIZE, mount.stderr.strip()))
        self.filler = os.path.join(self.disk, "filler")
        faults.STATION, faults.SETTINGS_TOOL = self.args.station, self.args.settings_tool
        faults.PERIOD_S = self.period_s
        self.rig.setUp()
        self.rig.start(data_dir=os.path.join(self.disk, "station"))
        self.station = self.rig.station

    def stop(self):
        self.rig.doCleanups()
        if self.disk:
            subprocess.run(["umount", "-l", self.disk])
            os.rmdir(self.disk)

    def published(self):
        """(wall time seen, shot time from point.txt) of every published shot."""
        return [(seen + self.wall_offset, shot_time(text))
                for seen, text in list(self.rig.published)]

    # --- the faults ------------------------------------------------------

    def fill_disk(self):
        """Every block of the data disk taken, so that any write fails."""
        stat = os.statvfs(self.disk)
        size = stat.f_bavail * stat.f_frsize
        while size > 0 and subprocess.run(["fallocate", "-l", str(size), self.filler],
                                          stderr=subprocess.DEVNULL).returncode:
            size -= 1 << 16
        # What fallocate left, and what the station freed since, byte by byte.
        try:
            rest = open(self.filler + "-rest", "wb", buffering=0)
        except OSError:
            return
        with rest:
            for chunk in (1 << 16, 4096, 1):
                try:
                    while rest.write(b"\0" * chunk):
                        pass
                except OSError:
                    pass

    def empty_disk(self):
        for path in (self.filler, self.filler + "-rest"):
            try:
                os.remove(path)
            except OSError:
                pass

    def schedule(self):
        period = self.period_s
        ftp, camera = self.rig.ftp, self.rig.set_camera
        upload = period + UPLOAD_STEP_S
        gone = period + CAMERA_LOST_POLL_S + CAMERA_OPEN_S
        frozen = period + camera_step_bound(2 * 60 * self.args.scale) + CAMERA_OPEN_S
        return [
            Fault("server down", 3, 3, ftp.stop, ftp.start, upload),
            Fault("camera frozen", 8, 2, lambda: camera("freeze"), lambda: camera("run"), frozen),
            Fault("camera gone", 12, 2, lambda: camera("gone"), lambda: camera("run"), gone),
            Fault("data disk full", 16, 2, self.fill_disk, self.empty_disk, upload),
            Fault("server 421", 20, 2, lambda: ftp.set_fault("421"), lambda: ftp.set_fault("ok"),
                  upload),
        ]

    # --- the run ---------------------------------------------------------

    def sample(self):
        pid = self.station.popen.pid
        resident = -1
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        resident = int(line.split()[1])
            descriptors = len(os.listdir("/proc/%d/fd" % pid))
        except OSError:
            return None
        entry = (time.time(), resident, descriptors)
        self.samples.append(entry)
        return entry

    def sleep_until(self, moment):
        """Sleeps to a wall-clock moment, sampling the station on the way."""
        while True:
            if self.station.popen.poll() is not None:
                raise RuntimeError("the station ended (status %s)" % self.station.popen.returncode)
            left = moment - time.time()
            if left <= 0:
                return
            if not self.samples or time.time() - self.samples[-1][0] >= SAMPLE_S:
                self.sample()
            time.sleep(min(left, 0.2))

    def run(self):
        scale = self.args.scale
        total_s = 30 * 60 * scale
        deadline = time.time() + 60
        while not self.rig.published:
            if time.time() > deadline:
                raise RuntimeError("no shot published within 60 s")
            self.sleep_until(time.time() + 0.2)
        self.t0 = self.published()[0][0]
        self.faults = self.schedule()
        warm_up = min(WARM_UP_S, self.faults[0].start_min * 60 * scale / 2)
        self.sleep_until(self.t0 + warm_up)
        self.warm = self.sample()
        self.warm_up_s = warm_up
        for fault in self.faults:
            self.sleep_until(self.t0 + fault.start_min * 60 * scale)
            fault.began = time.time()
            fault.begin()
            self.progress("%s begins" % fault.name)
            self.sleep_until(self.t0 + (fault.start_min + fault.length_min) * 60 * scale)
            fault.ended = time.time()
            fault.end()
            self.progress("%s ends" % fault.name)
        self.sleep_until(self.t0 + total_s)
        self.end_sample = self.sample()
        self.t_end = time.time()

    def progress(self, what):
        print("soak-faults: %7.1f s  %s" % (time.time() - self.t0, what), flush=True)

    # --- the figures ---------------------------------------------------

    def record(self):
        """What the run saw, enough for the figures to be worked out again."""
        return {
            "scale": self.args.scale, "period_ms": self.args.period_ms,
            "t0": self.t0, "t_end": self.t_end, "warm_up_s": self.warm_up_s,
            "published": self.published(), "samples": self.samples,
            "warm": self.warm, "end": self.end_sample, "events": self.rig.recorded_events(),
            "faults": [{"name": f.name, "began": f.began, "ended": f.ended, "bound_s": f.bound_s}
                       for f in self.faults],
            "log_lines": len(self.station.lines),
            "log_warnings": sum(1 for _, line in self.station.lines if "warning" in line),
        }

    def write_log(self, path):
        """The station's lines, each with its time in s from the first published shot."""
        origin = getattr(self, "t0", time.time()) - self.wall_offset
        with open(path, "w") as f:
            for moment, line in self.station.lines:
                f.write("%9.3f %s\n" % (moment - origin, line))


def report(rec):
    """Prints the figures of a run's record; True when the goals hold."""
    period = rec["period_ms"] / 1000.0
    t0, t_end = rec["t0"], rec["t_end"]
    shots = [(seen, shot) for seen, shot in rec["published"] if t0 <= seen < t_end]
    # Shots are taken on whole multiples of the period on the wall clock.
    index = lambda moment: math.floor(moment / period + 1e-6)
    shot_periods = {index(shot or seen) for seen, shot in shots}

    # Clean time: from the first shot, and from each recovery (or its bound,
    # had it none), to the next fault's start; whole periods only. A window
    # that a shot opens starts with that shot's period.
    first_shot = shots[0]
    windows = [[index(first_shot[1] or first_shot[0])]]
    rows = []
    for fault in rec["faults"]:
        windows[-1].append(index(fault["began"]))
        after = [(seen, shot) for seen, shot in shots if seen >= fault["ended"]]
        recovery = after[0][0] - fault["ended"] if after else None
        within = recovery is not None and recovery <= fault["bound_s"]
        if within:
            windows.append([index(after[0][1] or after[0][0])])
        else:
            windows.append([index(fault["ended"] + fault["bound_s"]) + 1])
        # Shots of the periods that lie wholly within the fault.
        inside = range(index(fault["began"]) + 1, index(fault["ended"]))
        during = sum(1 for k in shot_periods if k in inside)
        rows.append((fault, during, recovery, within))
    windows[-1].append(index(t_end))

    expected = [k for first, end in windows for k in range(first, end)]
    missed = [k for k in expected if k not in shot_periods]
    print()
    print("soak-faults: %.0f s at %d ms, schedule scale %g" % (t_end - t0, rec["period_ms"],
                                                               rec["scale"]))
    print("soak-faults: periods %d, shots published %d, shots expected %d (clean periods), "
          "missed %d" % (round((t_end - t0) / period), len(shots), len(expected), len(missed)))
    if missed:
        print("soak-faults: clean periods without a shot, s from the start: %s" % ", ".join(
            "%.0f" % (k * period - t0) for k in missed[:20]))
    print("soak-faults: %-15s %7s %7s %12s %10s %9s" % (
        "fault", "from s", "to s", "shots during", "recovery", "bound"))
    for fault, during, recovery, within in rows:
        print("soak-faults: %-15s %7.1f %7.1f %12d %10s %7.1f s%s" % (
            fault["name"], fault["began"] - t0, fault["ended"] - t0, during,
            "none" if recovery is None else "%.2f s" % recovery, fault["bound_s"],
            "" if within else "  OVER"))

    _, rss0, fd0 = rec["warm"] or (0, -1, -1)
    _, rss1, fd1 = rec["end"] or (0, -1, -1)
    samples = rec["samples"] or [(t0, -1, -1)]
    peak = max(samples, key=lambda sample: sample[1])
    print("soak-faults: after warm-up (%.0f s): resident %d kB, descriptors %d; at the end: "
          "resident %d kB, descriptors %d" % (rec["warm_up_s"], rss0, fd0, rss1, fd1))
    print("soak-faults: highest on the way: resident %d kB at %.0f s, descriptors %d" % (
        peak[1], peak[0] - t0, max(sample[2] for sample in samples)))
    counted = {}
    for event in rec["events"]:
        counted[event] = counted.get(event, 0) + 1
    print("soak-faults: alerts: %s" % (", ".join("%s %d" % item for item in counted.items())
                                       or "none"))
    print("soak-faults: station log: %d lines, %d warnings" % (rec["log_lines"],
                                                              rec["log_warnings"]))

    every_period = bool(expected) and not missed
    recoveries = all(within for _, _, _, within in rows)
    flat = 0 < fd0 and fd1 <= fd0 and 0 < rss0 and rss1 <= rss0 * (1 + RSS_GROWTH_LIMIT)
    print("soak-faults: every clean period published: %s; every recovery within its bound: %s; "
          "resident and descriptors flat: %s" % (yes(every_period), yes(recoveries), yes(flat)))
    return every_period and recoveries and flat


def yes(flag):
    return "yes" if flag else "no"


def shot_time(text):
    """The shot's time (epoch seconds) from point.txt's records ("key","value"
    lines in Shift JIS, the time in ASCII), or None."""
    for row in csv.reader(text.decode("latin-1").splitlines()):
        try:
            return datetime.datetime.strptime(" ".join(row[-1].split()),
                                              "%Y/%m/%d %H:%M:%S").timestamp()
        except (ValueError, IndexError):
            continue
    return None


def main():
    build = os.path.join(SOURCE_DIR, "build", "release")
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--scale", type=float, default=1.0,
                        help="multiplies every time of the schedule (0.1: a 3-minute trial)")
    parser.add_argument("--period-ms", type=int, default=1000)
    parser.add_argument("--station", default=os.path.join(build, "station", "halvex-station"))
    parser.add_argument("--settings-tool",
                        default=os.path.join(build, "tools", "halvex-settings"))
    parser.add_argument("--log", help="write the station's log here")
    parser.add_argument("--record", help="write what the run saw here, as JSON")
    parser.add_argument("--replay", help="print the figures of a recorded run")
    args = parser.parse_args()
    if args.scale <= 0 or args.period_ms <= 0:
        raise SystemExit("soak-faults: --scale and --period-ms must be positive")

    if args.replay:
        with open(args.replay) as f:
            return 0 if report(json.load(f)) else 1
    for program in (args.station, args.settings_tool):
        if not os.access(program, os.X_OK):
            raise SystemExit("soak-faults: not built: %s" % program)

    soak = Soak(args)
    good = False
    try:
        soak.start()
        soak.run()
        rec = soak.record()
        if args.record:
            with open(args.record, "w") as f:
                json.dump(rec, f)
        good = report(rec)
    except (RuntimeError, AssertionError, KeyboardInterrupt) as error:
        print("soak-faults: stopped: %s" % (error or "interrupted"), file=sys.stderr)
    finally:
        if args.log and getattr(soak, "station", None):
            soak.write_log(args.log)
        soak.stop()
    return 0 if good else 1

if __name__ == "__main__":
    sys.exit(main())

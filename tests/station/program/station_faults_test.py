#!/usr/bin/python3
"""The unattended station against the faults it meets, one row each.

Each row starts halvex-station live on the internet channel at a one-second
period, uploading to a pyftpdlib server whose faults the row switches, with
a web server in front of the uploaded folder, the fault-test camera and an
alert command that appends each event to a file. It then starts the fault,
ends it, and checks: the shots published before, during and after it, one
start and one end line of the fault state and no line a period, the
recovery within one period and one back-off step of the fault's end, the
alert's two events, and status.json.
"""
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

STATION = os.environ.get("HALVEX_STATION", "")
SETTINGS_TOOL = os.environ.get("HALVEX_SETTINGS_TOOL", "")
SUPPORT = os.path.join(os.environ.get("HALVEX_SOURCE_DIR", ""), "tests", "support")
PERIOD_S = 1.0
FAULT_S = 8.0
# The time a loaded test machine takes to shoot and send under sanitizers.
SLACK_S = 1.5
# Recovery: one period and one back-off step. An upload's first step is 2 s;
# a camera that failed for FAULT_S is tried again after 1, 2, 4, 8 s.
UPLOAD_RECOVERY_S = PERIOD_S + 2.0 + SLACK_S
CAMERA_RECOVERY_S = PERIOD_S + 8.0 + SLACK_S


class Process:
    """A child whose output is collected line by line as it comes."""

    def __init__(self, arguments, env=None):
        self.popen = subprocess.Popen(arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, env=env)
        self.lines = []
        self.first_line = threading.Event()
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self):
        for raw in self.popen.stdout:
            self.lines.append((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\n")))
            self.first_line.set()

    def stop(self, kill=False):
        if self.popen.poll() is None:
            self.popen.send_signal(signal.SIGKILL if kill else signal.SIGTERM)
            try:
                self.popen.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()
        self.popen.stdin.close()

    def text(self):
        return "\n".join(line for _, line in self.lines)


class FtpServer:
    def __init__(self, root, control):
        self.root, self.control, self.port = root, control, 0
        self.process = None
        self.start()

    def start(self):
        arguments = [sys.executable, os.path.join(SUPPORT, "ftp", "pyftpd_launcher.py"), "--root",
                     self.root, "--user", "cam:secret", "--control", self.control]
        if self.port:
            arguments += ["--port", str(self.port)]
        self.process = Process(arguments)
        if not self.process.first_line.wait(10):
            raise RuntimeError("the FTP server did not start: " + self.process.text())
        self.port = int(self.process.lines[0][1].split()[1])

    def stop(self):
        self.process.stop(kill=True)

    def set_fault(self, word):
        with open(self.control, "w") as f:
            f.write(word)


class WebServer:
    """Serves a folder as a web host in front of the upload folder does."""

    def __init__(self, root):
        handler = lambda *a, **k: QuietHandler(*a, directory=root, **k)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class StationFaultsTest(unittest.TestCase):
    def setUp(self):
        for program in (STATION, SETTINGS_TOOL):
            if not os.access(program, os.X_OK):
                self.fail("not built: %r" % program)

    def start(self, ftp_address=None, web_root=None, data_dir=None):
        self.home = tempfile.mkdtemp(prefix="halvex-faults-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.ftp_root = os.path.join(self.home, "ftp")
        os.makedirs(self.ftp_root)
        self.ftp = FtpServer(self.ftp_root, os.path.join(self.home, "ftp-fault"))
        self.addCleanup(self.ftp.stop)
        self.web = WebServer(web_root or self.ftp_root)
        self.addCleanup(self.web.close)
        self.camera = os.path.join(self.home, "camera")
        os.makedirs(self.camera)
        self.set_camera("run")
        self.events = os.path.join(self.home, "events")
        alert = os.path.join(self.home, "alert.sh")
        with open(alert, "w") as f:
            f.write('#!/bin/sh\necho "$HALVEX_EVENT|$HALVEX_DETAIL" >> "%s"\n' % self.events)
        os.chmod(alert, 0o755)

        self.data = data_dir or os.path.join(self.home, "station")
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", NO_PROXY="*",
                        HALVEX_TEST_CAMERA=self.camera,
                        XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_RUNTIME_DIR=self.home)
        self.settings("seed")
        for file, record, value in [
            ("set.txt", 4, ftp_address or "127.0.0.1:%d:5" % self.ftp.port),
            ("set.txt", 5, "cam"),
            ("set.txt", 6, "secret"),
            ("set.txt", 8, "/cam"),
            ("set.txt", 13, str(int(PERIOD_S * 1000))),
            ("set.txt", 23, "http://127.0.0.1:%d/" % self.web.port),
            ("gamenset.txt", 1, "0"),
            ("gamenset.txt", 2, "0"),
            ("halvex3.conf", "alert/command", alert),
        ]:
            self.settings("set", file, str(record), value)
        self.station = Process([STATION, "--data-dir", self.data, "--live"], env=self.env)
        self.addCleanup(self.station.stop)
        self.published = []  # (monotonic time, point.txt's text)
        self.watching = True
        watcher = threading.Thread(target=self.watch_point, daemon=True)
        watcher.start()
        self.addCleanup(watcher.join, 5)
        self.addCleanup(setattr, self, "watching", False)

    def settings(self, *arguments):
        subprocess.run([SETTINGS_TOOL, "--data-dir", self.data] + list(arguments), env=self.env,
                       check=True, stdout=subprocess.DEVNULL, timeout=30)

    def set_camera(self, word):
        with open(os.path.join(self.camera, "control"), "w") as f:
            f.write(word)

    def watch_point(self):
        """Every change of the published point.txt, which carries the shot's time."""
        path = os.path.join(self.ftp_root, "cam", "point.txt")
        last = None
        while self.watching:
            try:
                with open(path, "rb") as f:
                    text = f.read()
            except OSError:
                text = None
            if text and text != last:
                self.published.append((time.monotonic(), text))
                last = text
            time.sleep(0.05)

    def shots_between(self, start, end):
        return sum(1 for moment, _ in self.published if start <= moment < end)

    def wait_for(self, condition, what, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.1)
        self.fail("%s within %s s\n--- station log ---\n%s" % (what, seconds, self.station.text()))

    def recorded_events(self):
        try:
            with open(self.events) as f:
                return [line.split("|", 1)[0] for line in f.read().splitlines()]
        except OSError:
            return []

    def status(self):
        with open(os.path.join(self.data, "status.json")) as f:
            return json.load(f)

    def log_lines(self, pattern, start=0.0):
        return [line for moment, line in self.station.lines
                if moment >= start and re.search(pattern, line)]

    def run_fault(self, fault_key, started, ended, begin, end, published_during=False,
                  recovery_bound=UPLOAD_RECOVERY_S):
        """Publishing first; then the fault for FAULT_S; then its end."""
        self.wait_for(lambda: len(self.published) >= 2, "two shots published", 30)
        began = time.monotonic()
        begin()
        self.wait_for(lambda: started in self.recorded_events(), "the %s alert" % started, 15)
        self.assertIn(fault_key, [f["fault"] for f in self.status()["faults"]])
        time.sleep(max(0.0, FAULT_S - (time.monotonic() - began)))
        during = (began + UPLOAD_RECOVERY_S, time.monotonic())
        end()
        cleared = time.monotonic()
        self.wait_for(lambda: self.shots_between(cleared, time.monotonic()) > 0,
                      "a shot published after the fault", recovery_bound + 5)
        recovery = min(m for m, _ in self.published if m >= cleared) - cleared
        self.assertLessEqual(recovery, recovery_bound, "recovery after the fault's end")
        self.wait_for(lambda: ended in self.recorded_events(), "the %s alert" % ended, 15)
        self.wait_for(lambda: fault_key not in [f["fault"] for f in self.status()["faults"]],
                      "status.json without the fault", 5)
        if not published_during:
            self.assertEqual(self.shots_between(*during), 0, "nothing published while it lasts")
        events = self.recorded_events()
        self.assertEqual(events.count(started), 1, events)
        self.assertEqual(events.count(ended), 1, events)
        # The fault said once, not a line a period.
        self.assertEqual(len(self.log_lines(r"fault: ", began)), 1, self.station.text())
        self.assertEqual(len(self.log_lines(r"fault cleared: ", began)), 1, self.station.text())
        print("%s: recovered %.2f s after the fault ended" % (fault_key, recovery), flush=True)
        seconds = time.monotonic() - began
        self.assertLess(len(self.log_lines(r"warning", began)), 8 + seconds / 60,
                        self.station.text())
        return recovery

    def test_server_down_and_back(self):
        self.start()
        self.run_fault("uploads_failing", "upload_failing", "upload_recovered", self.ftp.stop,
                       self.ftp.start)

    def test_server_answers_421_for_a_while(self):
        self.start()
        self.run_fault("uploads_failing", "upload_failing", "upload_recovered",
                       lambda: self.ftp.set_fault("421"), lambda: self.ftp.set_fault("ok"))

    def test_server_disk_full(self):
        self.start()
        self.run_fault("uploads_failing", "upload_failing", "upload_recovered",
                       lambda: self.ftp.set_fault("552"), lambda: self.ftp.set_fault("ok"))
        self.assertTrue(self.log_lines(r"552 Disk full"), "the failure line names the reply")

    def test_frozen_camera_publishes_nothing_old(self):
        self.start()
        self.run_fault("camera_lost", "camera_lost", "camera_back",
                       lambda: self.set_camera("freeze"), lambda: self.set_camera("run"),
                       recovery_bound=CAMERA_RECOVERY_S)
        self.assertTrue(self.log_lines(r"no frame"), self.station.text())

    def test_camera_error(self):
        self.start()
        self.run_fault("camera_lost", "camera_lost", "camera_back",
                       lambda: self.set_camera("error"), lambda: self.set_camera("run"),
                       recovery_bound=CAMERA_RECOVERY_S)

    def test_camera_removed_and_back(self):
        self.start()
        self.run_fault("camera_lost", "camera_lost", "camera_back",
                       lambda: self.set_camera("gone"), lambda: self.set_camera("run"),
                       recovery_bound=CAMERA_RECOVERY_S)

    def test_stale_picture_on_the_web_server(self):
        web_root = tempfile.mkdtemp(prefix="halvex-web-")
        self.addCleanup(shutil.rmtree, web_root, True)
        os.makedirs(os.path.join(web_root, "cam"))
        stale = os.path.join(web_root, "cam", "live.jpg")
        with open(stale, "wb") as f:
            f.write(b"\xff\xd8 an old picture")
        hour_ago = time.time() - 3600
        os.utime(stale, (hour_ago, hour_ago))
        self.start(web_root=web_root)
        # Every tenth shot looks at the web server's copy.
        self.wait_for(lambda: "picture_stale" in self.recorded_events(), "the picture_stale alert", 40)
        os.utime(stale)
        self.wait_for(lambda: "picture_fresh" in self.recorded_events(), "the picture_fresh alert", 40)
        self.assertEqual(len(self.log_lines(r"fault: picture stale")), 1, self.station.text())

    def test_unknown_host_is_one_fault_not_a_flood(self):
        self.start(ftp_address="halvex-station-test.invalid:21:5")
        self.wait_for(lambda: "upload_failing" in self.recorded_events(), "the upload_failing alert",
                      20)
        time.sleep(10)
        self.assertEqual(len(self.log_lines(r"fault: uploads failing")), 1)
        self.assertLess(len(self.log_lines(r"result -")), 4, self.station.text())
        status = self.status()
        self.assertEqual([f["fault"] for f in status["faults"]], ["uploads_failing"])
        self.assertGreater(status["counters"]["uploads_failed"], 5)

    def test_data_disk_fills_and_empties(self):
        mount = tempfile.mkdtemp(prefix="halvex-disk-")
        self.addCleanup(os.rmdir, mount)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=300m", "tmpfs", mount]).returncode:
            self.skipTest("cannot mount a small disk here")
        self.addCleanup(subprocess.run, ["umount", "-l", mount])
        data = os.path.join(mount, "station")
        filler = os.path.join(mount, "filler")

        def fill():
            subprocess.run(["fallocate", "-l", "240M", filler], check=True)

        def empty():
            os.remove(filler)

        self.start(data_dir=data)
        self.run_fault("disk_low", "disk_low", "disk_ok", fill, empty, published_during=True)

        # Full to the last byte: shots fail, the station lives on, and it
        # publishes again once there is room.
        subprocess.run(["fallocate", "-l", "299M", filler])
        with open(filler + "2", "wb") as f:
            try:
                f.write(b"\0" * (2 << 20))
            except OSError:
                pass
        time.sleep(4)
        self.assertIsNone(self.station.popen.poll(), "the station still runs")
        os.remove(filler)
        os.remove(filler + "2")
        full_ended = time.monotonic()
        self.wait_for(lambda: self.shots_between(full_ended, time.monotonic()) > 0,
                      "a shot published after the disk had room again", UPLOAD_RECOVERY_S + 5)


if __name__ == "__main__":
    unittest.main(verbosity=2)

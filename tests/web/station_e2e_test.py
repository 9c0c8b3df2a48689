"""A visitor steers the camera through the web site, end to end.

The web host is PHP's built-in server and pyftpdlib on one document root,
the site copied into the station's remote directory there. The station runs
headless, live on the internet channel with external control on, and its
COM1 is the camera simulator on a pseudo-terminal. A visitor clicks "pan
right" in Chromium; the station fetches command.txt, sends the absolute
position packet and uploads caminfo.txt, which the page shows. A second
visitor sees that control is held; when the station stops, the page says
"Live Stop". Three visitors take turns; a view button moves the camera in one
command; and commands posted just after the station's fetch, as its reset
of the holder's control goes up, are all carried out (a short table here,
the full one in bench/web).
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import website  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

STATION = os.environ.get("HALVEX_STATION", "")
SETTINGS_TOOL = os.environ.get("HALVEX_SETTINGS_TOOL", "")
VISCA_SIM = os.environ.get("VISCA_SIM", "")
PERIOD_MS = 1000


class StationEndToEndTest(unittest.TestCase):
    def start(self, exc_timeout=30, command_url=None, ftp_greet_delay=0.0, **config):
        """The web host, the camera and the station live with external
        control; `command_url` is where the station fetches command.txt when
        not straight from PHP."""
        for program in (STATION, SETTINGS_TOOL, VISCA_SIM):
            if not os.access(program, os.X_OK):
                self.fail("not built: %r (build HalvexV3, halvex-settings and visca-sim)" % program)
        self.home = tempfile.TemporaryDirectory(prefix="halvex-e2e-")
        self.addCleanup(self.home.cleanup)
        self.site = website.Site(directory="halvex2", **dict(
            dict(period_ms=PERIOD_MS, conflict_timeout=exc_timeout), **config))
        self.addCleanup(self.site.close)
        ftp_port = self.site.start_ftp(greet_delay=ftp_greet_delay)
        self.site.start_php()
        if command_url is not None:
            command_url = command_url(self.site.port)

        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", NO_PROXY="*",
                        XDG_DATA_HOME=os.path.join(self.home.name, "data"),
                        XDG_CONFIG_HOME=os.path.join(self.home.name, "config"),
                        XDG_RUNTIME_DIR=self.home.name)
        self.camera = website.Process([VISCA_SIM, "--model", "D30", "--completion-ms", "50",
                                       "--stdin-exit"], stdout=subprocess.PIPE)
        self.addCleanup(self.camera.stop)
        terminal = self.camera.popen.stdout.readline().decode().strip()
        self.assertTrue(terminal.startswith("/dev/"), self.camera.output())
        ports = os.path.join(self.env["XDG_CONFIG_HOME"], "varro6")
        os.makedirs(ports)
        with open(os.path.join(ports, "ports.conf"), "w") as f:
            f.write("COM1=%s\n" % terminal)

        self.data = os.path.join(self.home.name, "station")
        self.settings("seed")
        for file, record, value in [
            ("set.txt", 4, "127.0.0.1:%d:10" % ftp_port),
            ("set.txt", 5, "cam"),
            ("set.txt", 6, "secret"),
            # With its leading "/": the live upload joins it to the server as it stands.
            ("set.txt", 8, "/halvex2"),
            ("set.txt", 13, str(PERIOD_MS)),
            ("set.txt", 22, str(exc_timeout)),
            ("set.txt", 23, command_url or "http://127.0.0.1:%d/" % self.site.port),
            ("point.txt", 1, "試験局の屋上"),
            ("gamenset.txt", 2, "0"),
            ("gamenset.txt", 4, "1"),
        ]:
            self.settings("set", file, str(record), value)
        self.station = website.Process([STATION, "--data-dir", self.data, "--live"], env=self.env)
        self.addCleanup(self.station.stop)
        self.until(None, lambda: self.server_command()[:1] == [("No Command", "現在コマンド送信されておりません")],
                   "the station's No Command on the server", 30)

    def browser_of(self):
        """A visitor's Chromium, closed with the test unless closed before."""
        context = website.chromium()
        browser = context.__enter__()
        self.addCleanup(context.__exit__, None, None, None)
        return browser

    def settings(self, *arguments):
        subprocess.run([SETTINGS_TOOL, "--data-dir", self.data] + list(arguments), env=self.env,
                       check=True, stdout=subprocess.DEVNULL, timeout=30)

    def until(self, browser, condition, what, seconds=15):
        try:
            return WebDriverWait(browser, seconds, poll_frequency=0.1).until(lambda _: condition())
        except Exception:
            if browser is not None:
                browser.save_screenshot(website.artifact_path("e2e-failure.png"))
            try:
                with open(os.path.join(self.site.private, "state.json")) as f:
                    site_state = f.read()
            except OSError:
                site_state = "none"
            self.fail("%s did not happen within %d s.\nsite: %s\nstation:\n%s\ncamera:\n%s" % (
                what, seconds, site_state, self.station.output()[-3000:], self.camera.output()[-2000:]))

    def server_command(self):
        try:
            return website.records(self.site.read("command.txt").decode("cp932"))
        except (FileNotFoundError, UnicodeDecodeError):
            return []

    def test_a_visitor_pans_right_and_the_page_shows_the_new_step(self):
        self.start()
        browser = self.browser_of()
        # The page has a picture once the first shot is uploaded.
        browser.get(self.site.url())
        text = lambda element_id: browser.find_element(By.ID, element_id).text  # noqa: E731
        self.until(browser, lambda: browser.find_element(By.ID, "pan-right").is_enabled(),
                   "pan right usable")
        self.until(browser, lambda: text("place") == "試験局の屋上", "the station's point.txt")
        self.until(browser, lambda: browser.execute_script(
            "return document.getElementById('picture').naturalWidth") > 0, "the station's picture")

        browser.find_element(By.ID, "pan-right").click()
        self.until(browser, lambda: "rx 81 01 06 02 " in self.camera.output(),
                   "the absolute position packet at the camera", 5 * PERIOD_MS / 1000)
        self.until(browser, lambda: text("cam-pan") == "+1", "pan step +1 on the page",
                   5 * PERIOD_MS / 1000)
        self.until(browser, lambda: "受信状態 0" in text("result"), "the command's result")
        self.assertRegex(text("control-status"), r"^あなたの番です。残り \d+ 秒$")
        # One period later the holder may send the next command.
        self.until(browser, lambda: browser.find_element(By.ID, "pan-right").is_enabled(),
                   "pan right usable again for the holder", 3 * PERIOD_MS / 1000)
        # Once, at the speeds of config.php (5 is 08) and tilt step 0.
        sent = [line for line in self.camera.output().splitlines() if line.startswith("rx 81 01 06 02 ")]
        self.assertEqual(sent, ["rx 81 01 06 02 08 08 00 00 05 08 00 00 00 00 FF"])
        browser.save_screenshot(website.artifact_path("e2e-visitor.png"))

        with website.chromium() as other:
            other.get(self.site.url())
            status = lambda: other.find_element(By.ID, "control-status").text  # noqa: E731
            self.until(other, lambda: "ほかの方が操作中です" in status(), "control held for the second visitor")
            self.assertRegex(other.find_element(By.ID, "queue-status").text,
                             r"並ぶと待ち時間の目安は約 (\d+ 分 )?\d+ 秒です。")
            self.assertTrue(other.find_element(By.ID, "join").is_displayed())
            self.assertEqual(other.find_element(By.ID, "cam-pan").text, "+1")
            other.save_screenshot(website.artifact_path("e2e-second-visitor.png"))

        self.station.popen.send_signal(signal.SIGTERM)
        self.station.popen.wait(60)
        self.assertEqual(self.station.popen.returncode, 0, self.station.output()[-3000:])
        self.until(browser, lambda: browser.find_element(By.ID, "livestop-notice").is_displayed(),
                   "the Live Stop notice")
        self.assertFalse(browser.find_element(By.ID, "pan-left").is_enabled())
        browser.save_screenshot(website.artifact_path("e2e-live-stop.png"))


    def carried(self, user_id, command_time=None):
        """Whether caminfo.txt on the server reports this visitor's command."""
        try:
            info = website.records(self.site.read("caminfo.txt").decode("cp932"))
        except (FileNotFoundError, UnicodeDecodeError):
            return False
        return len(info) == 10 and info[0][1] == user_id and (
            command_time is None or info[1][1] == command_time)

    def visitor_id(self, browser):
        return self.site.user_id(browser.get_cookie("halvex_token")["value"])

    def test_three_visitors_take_turns_in_order_and_a_closed_page_drops_out(self):
        turn, timeout = 10, 2
        self.start(exc_timeout=timeout, turn_seconds=turn, places_per_address=3)
        first, second, third = (self.browser_of() for _ in range(3))
        status = lambda b: b.find_element(By.ID, "control-status").text  # noqa: E731
        queue = lambda b: b.find_element(By.ID, "queue-status").text  # noqa: E731
        usable = lambda b, i: b.find_element(By.ID, i).is_enabled()  # noqa: E731
        for browser in (first, second, third):
            browser.get(self.site.url())
        self.until(first, lambda: usable(first, "pan-right"), "the first visitor's buttons")
        first.find_element(By.ID, "pan-right").click()
        self.until(first, lambda: self.carried(self.visitor_id(first)), "the first visitor's command carried out")
        for browser, place in ((second, 1), (third, 2)):
            self.until(browser, lambda b=browser: b.find_element(By.ID, "join").is_displayed(), "the join button")
            browser.find_element(By.ID, "join").click()
            self.until(browser, lambda b=browser, p=place: status(b) == "順番待ち %d 番目です。" % p,
                       "place %d shown" % place)
            self.assertRegex(queue(browser), r"^待ち時間の目安：約 \d+ 秒$")
        self.until(first, lambda: queue(first) == "順番待ち 2 人", "the queue on the holder's page")
        self.assertRegex(status(first), r"^あなたの番です。残り \d+ 秒$")
        for browser, name in ((first, "first"), (second, "second"), (third, "third")):
            browser.save_screenshot(website.artifact_path("e2e-turns-%s.png" % name))

        # The first keeps clicking until the turn is over.
        direction = "pan-left"
        over = lambda: status(first).startswith("順番待ち")  # noqa: E731
        while not over():
            self.until(first, lambda: usable(first, direction) or over(), "the first visitor's next click",
                       turn + 5)
            if usable(first, direction):
                first.find_element(By.ID, direction).click()
                direction = "pan-right" if direction == "pan-left" else "pan-left"
            time.sleep(0.2)
        turn_over = time.monotonic()
        self.assertEqual(status(first), "順番待ち 2 番目です。")

        # The hand-over: the second may send once the station takes it, and
        # its first command runs within the conflict time-out and a period.
        self.until(second, lambda: usable(second, "pan-left"), "the second visitor's buttons",
                   timeout + 5)
        enabled = time.monotonic()
        self.assertRegex(status(second), r"^あなたの番です。")
        second.find_element(By.ID, "pan-left").click()
        self.until(second, lambda: self.carried(self.visitor_id(second)), "the second visitor's command", 10)
        done = time.monotonic()
        self.assertLessEqual(done - turn_over, timeout + PERIOD_MS / 1000 + 2.0)
        print("hand-over: %.2f s after the turn ended, %.2f s after the buttons were enabled" % (
            done - turn_over, done - enabled), file=sys.stderr)
        self.assertEqual(status(third), "順番待ち 1 番目です。")

        # The second stops; the third is next, before the first.
        self.until(third, lambda: usable(third, "tilt-up"), "the third visitor's buttons", turn + timeout + 5)
        third.find_element(By.ID, "tilt-up").click()
        self.until(third, lambda: self.carried(self.visitor_id(third)), "the third visitor's command", 10)
        self.assertEqual(status(first), "順番待ち 1 番目です。")

        # The first closes the page: after three periods the queue is empty.
        first.quit()
        self.until(third, lambda: queue(third) == "" and not third.find_element(By.ID, "queue-status").is_displayed(),
                   "the closed page dropped out", 3 * PERIOD_MS / 1000 + 4)
        third.save_screenshot(website.artifact_path("e2e-turns-after.png"))

    def test_a_view_button_moves_the_camera_in_one_command(self):
        self.start(views=[{"name": "正面", "pan": 0, "tilt": 0, "zoom": 0},
                          {"name": "入口", "pan": -6, "tilt": 2, "zoom": 4}])
        browser = self.browser_of()
        browser.get(self.site.url())
        self.until(browser, lambda: browser.find_element(By.ID, "view-1").is_enabled(), "the view button")
        self.assertEqual(browser.find_element(By.ID, "view-1").text, "入口")
        browser.find_element(By.ID, "view-1").click()
        self.until(browser, lambda: self.carried(self.visitor_id(browser)), "the view carried out")
        info = website.records(self.site.read("caminfo.txt").decode("cp932"))
        self.assertEqual([v for _, v in info[4:8]], ["0", "4", "2", "-6"])
        # One absolute pan and tilt and one zoom, at config.php's speeds: pan
        # -6 is FDF0, tilt +2 003C and zoom 4 0198 on the D30.
        sent = [line for line in self.camera.output().splitlines()
                if line.startswith(("rx 81 01 06 02 ", "rx 81 01 04 47 "))]
        self.assertEqual(sorted(sent), ["rx 81 01 04 47 00 01 09 08 FF",
                                        "rx 81 01 06 02 08 08 0F 0D 0F 00 00 00 03 0C FF"])
        text = lambda i: browser.find_element(By.ID, i).text  # noqa: E731
        self.until(browser, lambda: (text("cam-pan"), text("cam-tilt"), text("cam-zoom")) == ("-6", "+2", "4"),
                   "the view's steps on the page")
        browser.save_screenshot(website.artifact_path("e2e-view.png"))

    def test_no_accepted_command_is_lost_when_it_comes_just_after_the_stations_fetch(self):
        lost_command_cases(self, int(os.environ.get("HALVEX_LOST_REPEATS", "3")))


def lost_command_cases(test, repeats, offsets=(0.010, 0.030, 0.100, 0.500)):
    """Two visitors hand the camera to each other: each command is posted a
    set time after the fetch at which the station finds the holder's control
    timed out, and must be carried out. The station's time-out is one
    second; the site offers the camera from the station's own moment on.
    Returns the times from post to carried out, and how often the site
    wrote a command again after the station's reset overwrote it."""
    watch = []

    def relay(site_port):
        watch.append(website.FetchWatch(site_port))
        test.addCleanup(watch[0].close)
        return "http://127.0.0.1:%d/" % watch[0].port

    # Each FTP session of the station, its reset too, takes 150 ms more: the
    # window in which a command accepted after the fetch meets the reset.
    test.start(exc_timeout=1, command_url=relay, ftp_greet_delay=0.15, conflict_timeout=0)
    watch = watch[0]
    visitors = [website.Visitor(test.site, "127.0.0.%d" % n) for n in (2, 3)]
    holder = 0
    status, answer = visitors[holder].post("op=home")
    test.assertEqual(status, 200, answer)
    delays = []
    for offset in [o for o in offsets for _ in range(repeats)]:
        holder_id = test.site.user_id(visitors[holder].token)
        command = ("%s\",\"" % answer["time"]).encode()
        test.until(None, lambda: test.carried(holder_id, answer["time"]), "the holder's command carried out", 10)
        # The station carries a command out in the cycle of the fetch that
        # first brings it, and finds its one second over two fetches later.
        with watch.condition:
            bringing = next(t for t, body in watch.fetched if holder_id.encode() in body and command in body)
        first = watch.next_fetch_after(bringing, 5)
        fetch = watch.next_fetch_after(first, 5)
        test.assertIsNotNone(fetch, "no fetch of command.txt")
        time.sleep(max(0.0, fetch + offset - time.time()))
        nxt = 1 - holder
        status, answer = visitors[nxt].post("op=pan&value=%d" % (len(delays) % 10))
        posted = time.monotonic()
        test.assertEqual(status, 200, (offset, answer))
        # The page asks for the state every period while it waits.
        user_id = test.site.user_id(visitors[nxt].token)
        deadline = time.monotonic() + 8
        while not test.carried(user_id, answer["time"]) and time.monotonic() < deadline:
            visitors[nxt].state()
            time.sleep(PERIOD_MS / 1000)
        test.assertTrue(test.carried(user_id, answer["time"]),
                        "command posted %d ms after the fetch was lost" % (offset * 1000))
        delays.append((offset, time.monotonic() - posted))
        holder = nxt
    rewrites = test.site.php.output().count("written again after the station reset")
    for offset in offsets:
        times = sorted(d for o, d in delays if o == offset)
        print("posted %3d ms after the fetch: %d carried out, %.2f s median, %.2f s at most" % (
            offset * 1000, len(times), times[len(times) // 2], times[-1]), file=sys.stderr)
    print("commands written again after the station's reset: %d" % rewrites, file=sys.stderr)
    return delays, rewrites


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""A visitor steers the camera through the web site, end to end.

The web host is PHP's built-in server and pyftpdlib on one document root,
the site copied into the station's remote directory there. The station runs
headless, live on the internet channel with external control on, and its
COM1 is the camera simulator on a pseudo-terminal. A visitor clicks "pan
right" in Chromium; the station fetches command.txt, sends the absolute
position packet and uploads caminfo.txt, which the page shows. A second
visitor sees that control is held; when the station stops, the page says
"Live Stop".
"""
import os
import signal
import subprocess
import sys
import tempfile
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
    def setUp(self):
        for program in (STATION, SETTINGS_TOOL, VISCA_SIM):
            if not os.access(program, os.X_OK):
                self.fail("not built: %r (build HalvexV3, halvex-settings and visca-sim)" % program)
        self.home = tempfile.TemporaryDirectory(prefix="halvex-e2e-")
        self.addCleanup(self.home.cleanup)
        self.site = website.Site(directory="halvex2", period_ms=PERIOD_MS, conflict_timeout=30)
        self.addCleanup(self.site.close)
        ftp_port = self.site.start_ftp()
        self.site.start_php()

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
            ("set.txt", 22, "30"),
            ("set.txt", 23, "http://127.0.0.1:%d/" % self.site.port),
            ("point.txt", 1, "試験局の屋上"),
            ("gamenset.txt", 2, "0"),
            ("gamenset.txt", 4, "1"),
        ]:
            self.settings("set", file, str(record), value)
        self.station = website.Process([STATION, "--data-dir", self.data, "--live"], env=self.env)
        self.addCleanup(self.station.stop)

        self.browser_context = website.chromium()
        self.browser = self.browser_context.__enter__()
        self.addCleanup(self.browser_context.__exit__, None, None, None)

    def settings(self, *arguments):
        subprocess.run([SETTINGS_TOOL, "--data-dir", self.data] + list(arguments), env=self.env,
                       check=True, stdout=subprocess.DEVNULL, timeout=30)

    def until(self, browser, condition, what, seconds=15):
        try:
            return WebDriverWait(browser, seconds, poll_frequency=0.1).until(lambda _: condition())
        except Exception:
            browser.save_screenshot(website.artifact_path("e2e-failure.png"))
            self.fail("%s did not happen within %d s.\nstation:\n%s\ncamera:\n%s" % (
                what, seconds, self.station.output()[-3000:], self.camera.output()[-2000:]))

    def server_command(self):
        try:
            return website.records(self.site.read("command.txt").decode("cp932"))
        except (FileNotFoundError, UnicodeDecodeError):
            return []

    def test_a_visitor_pans_right_and_the_page_shows_the_new_step(self):
        browser = self.browser
        # The station serves once its "No Command" is on the server, and the
        # page has a picture once the first shot is uploaded.
        self.until(browser, lambda: self.server_command()[:1] == [("No Command", "現在コマンド送信されておりません")],
                   "the station's No Command on the server", 30)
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
        self.assertEqual(text("control-status"), "あなたが操作中です。")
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
            self.assertRegex(status(), r"あと \d+ 秒で操作できます。")
            self.assertFalse(other.find_element(By.ID, "pan-left").is_enabled())
            self.assertEqual(other.find_element(By.ID, "cam-pan").text, "+1")
            other.save_screenshot(website.artifact_path("e2e-second-visitor.png"))

        self.station.popen.send_signal(signal.SIGTERM)
        self.station.popen.wait(60)
        self.assertEqual(self.station.popen.returncode, 0, self.station.output()[-3000:])
        self.until(browser, lambda: browser.find_element(By.ID, "livestop-notice").is_displayed(),
                   "the Live Stop notice")
        self.assertFalse(browser.find_element(By.ID, "pan-left").is_enabled())
        browser.save_screenshot(website.artifact_path("e2e-live-stop.png"))


if __name__ == "__main__":
    unittest.main(verbosity=2)

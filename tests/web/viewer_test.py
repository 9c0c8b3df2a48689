"""The viewer page in headless Chromium, on PHP's built-in server: the
notices for a stale picture and for "Live Stop", the station's Shift-JIS
files decoded and shown as text, and the picture replaced only by whole
JPEGs.
"""
import contextlib
import datetime
import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import website  # noqa: E402

from selenium.common.exceptions import TimeoutException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


def jpeg(width, height):
    """A JPEG of a colour ramp, through cjpeg."""
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes((x * 255 // width, y * 255 // height, 128))
    ppm = b"P6 %d %d 255\n" % (width, height) + bytes(pixels)
    return subprocess.run(["cjpeg", "-quality", "80"], input=ppm, stdout=subprocess.PIPE,
                          check=True).stdout


class ViewerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = website.Site(period_ms=1000, stale_periods=2)
        cls.site.start_php()
        cls.browser_context = website.chromium()
        cls.browser = cls.browser_context.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser_context.__exit__(None, None, None)
        cls.site.close()

    def setUp(self):
        # Each test's visitor starts with no turn and no queue before them.
        with contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(self.site.private, "state.json"))
        self.site.write("command.txt", website.NO_COMMAND)
        self.site.write("point.txt", website.station_file(
            [("カメラ設置場所=", "屋上"), ("撮影時刻=", "2026/12/13  10:00:00")]))
        self.site.write("caminfo.txt", website.caminfo())
        self.site.write("live.jpg", jpeg(320, 240))
        with contextlib.suppress(FileNotFoundError):
            os.remove(self.site.path("status.json"))
        self.browser.delete_all_cookies()
        self.browser.get(self.site.url())

    def until(self, condition, what, seconds=10):
        try:
            return WebDriverWait(self.browser, seconds, poll_frequency=0.1).until(
                lambda driver: condition())
        except Exception:
            self.fail("%s did not happen within %d s; page status: %s" % (
                what, seconds, self.text("control-status")))

    def settle(self, condition, seconds=10):
        """Waits for a condition without failing, for an assertion that shows the difference."""
        try:
            WebDriverWait(self.browser, seconds, poll_frequency=0.1).until(
                lambda driver: condition())
        except TimeoutException:
            pass

    def element(self, element_id):
        return self.browser.find_element(By.ID, element_id)

    def text(self, element_id):
        return self.element(element_id).text

    def visible(self, element_id):
        return self.element(element_id).is_displayed()

    def picture_width(self):
        return self.browser.execute_script("return document.getElementById('picture').naturalWidth")

    def test_a_picture_that_stops_changing_is_called_stale(self):
        self.until(lambda: self.picture_width() == 320, "the picture")
        # A fresh picture first: a slow browser start may already have found
        # the one of set-up stale.
        self.site.write("live.jpg", jpeg(320, 240))
        self.until(lambda: not self.visible("stale-notice"), "a fresh picture")
        # No new picture for more than two periods of 1000 ms.
        self.until(lambda: self.visible("stale-notice"), "the stale notice")
        self.assertRegex(self.text("stale-notice"), r"画像が更新されていません。（最終更新は \d+ 秒前）")
        self.browser.save_screenshot(website.artifact_path("viewer-stale.png"))
        self.site.write("live.jpg", jpeg(320, 240))
        self.until(lambda: not self.visible("stale-notice"), "the stale notice to go")

    def test_an_old_picture_is_stale_from_the_first_look(self):
        old = time.time() - 3600
        os.utime(self.site.path("live.jpg"), (old, old))
        self.browser.get(self.site.url())
        self.until(lambda: self.visible("stale-notice"), "the stale notice")
        self.assertRegex(self.text("stale-notice"), r"（最終更新は 36\d\d 秒前）")

    def test_a_station_off_by_its_schedule_says_when_it_comes_back(self):
        old = time.time() - 3600
        os.utime(self.site.path("live.jpg"), (old, old))
        # As the station uploads it when its schedule switches live off; the
        # site shows the time in its own zone (UTC here).
        next_start = datetime.datetime(2031, 12, 14, 6, 22, tzinfo=datetime.timezone(
            datetime.timedelta(hours=9)))
        self.site.write("status.json", json.dumps({
            "live": False, "next_switch": {"at": next_start.isoformat(), "live": True}}).encode())
        self.browser.get(self.site.url())
        self.until(lambda: self.visible("next-start-notice"), "the next-start notice")
        self.assertEqual(self.text("next-start-notice"), "撮影はお休み中です。次回の撮影開始: 12/13 21:22")
        self.assertFalse(self.visible("stale-notice"))
        self.browser.save_screenshot(website.artifact_path("viewer-next-start.png"))
        # A next start in the past, or a station that says it is live, is
        # only a picture that is not updated.
        for status in ({"live": True, "next_switch": {"at": next_start.isoformat(), "live": False}},
                       {"live": False, "next_switch": {"at": "2001-01-01T00:00:00+09:00", "live": True}},
                       "not json"):
            self.site.write("status.json",
                            (status if isinstance(status, str) else json.dumps(status)).encode())
            self.until(lambda: self.visible("stale-notice"), "the stale notice for %r" % (status,))
            self.assertFalse(self.visible("next-start-notice"))

    def test_live_stop_shows_a_notice_and_stops_the_panel(self):
        self.until(lambda: self.text("control-status") == "操作できます。", "control free")
        self.until(lambda: self.element("pan-right").is_enabled(), "pan right usable")
        self.assertFalse(self.visible("livestop-notice"))
        self.site.write("command.txt", website.LIVE_STOP)
        self.until(lambda: self.visible("livestop-notice"), "the Live Stop notice")
        self.assertIn("Live Stop", self.text("livestop-notice"))
        self.assertEqual(self.text("control-status"), "カメラ局が停止中のため操作できません。")
        self.assertFalse(self.element("pan-right").is_enabled())
        self.browser.save_screenshot(website.artifact_path("viewer-livestop.png"))
        self.site.write("command.txt", website.NO_COMMAND)
        self.until(lambda: not self.visible("livestop-notice"), "the Live Stop notice to go")
        self.until(lambda: self.element("pan-right").is_enabled(), "pan right usable again")

    def test_station_files_are_decoded_from_shift_jis_and_shown_as_text(self):
        place = '富士山<img src=x id="injected">五合目 & "東"'
        self.site.write("point.txt", website.station_file(
            [("カメラ設置場所=", place), ("撮影時刻=", "2026/12/13  10:00:00")]))
        self.site.write("caminfo.txt", website.caminfo(
            user="someone", time_text="2026/12/13 10:00:00", model="Sony EVI-G20", address=3,
            receive="1", zoom=4, tilt=-3, pan=10, ae=0, power=1))
        self.until(lambda: self.text("place") == place, "the place")
        self.assertEqual(self.browser.find_elements(By.ID, "injected"), [])
        self.assertEqual(self.element("shot-time").get_property("textContent"),
                         "2026/12/13  10:00:00（UTC）")
        expected = {"model": "Sony EVI-G20", "address": "3", "pan": "+10", "tilt": "-3",
                    "zoom": "4", "ae": "手動", "power": "入", "receive": "1（エラー）"}

        def shown():
            return {name: self.text("cam-" + name) for name in expected}

        # The page fetches caminfo.txt apart from point.txt: the new place may
        # be shown a poll before the new camera status is.
        self.settle(lambda: shown() == expected)
        self.assertEqual(shown(), expected)
        # At +10 there is no step further right.
        self.until(lambda: self.element("pan-left").is_enabled(), "pan left usable")
        self.assertFalse(self.element("pan-right").is_enabled())

    def test_another_visitors_control_is_shown_and_a_click_queues(self):
        issued = time.strftime("%Y/%m/%d %H:%M:%S", time.gmtime(time.time() - 20))
        self.site.write("command.txt", website.station_file(
            [("0123456789abcdef01234567", "ユーザーＩＤ"), (issued, "指令時間")]))
        self.until(lambda: "ほかの方が操作中です" in self.text("control-status"), "control held")
        self.assertRegex(self.text("queue-status"), r"並ぶと待ち時間の目安は約 (3\d|4[0-2]) 秒です。")
        self.assertTrue(self.visible("join"))
        # Any control joins the queue; this visitor is next and waits for the
        # station to let the other visitor's command go.
        self.until(lambda: self.element("pan-right").is_enabled(), "pan right usable")
        self.element("pan-right").click()
        self.until(lambda: "まもなくあなたの番です" in self.text("control-status"), "the visitor queued")
        self.assertRegex(self.text("control-status"), r"あと (3\d|4[0-2]) 秒で操作できます。")
        self.assertFalse(self.visible("join"))
        self.assertFalse(self.element("pan-right").is_enabled())
        self.assertFalse(self.element("home").is_enabled())
        self.assertEqual(self.site.read("command.txt")[:5], b'"0123')
        self.browser.save_screenshot(website.artifact_path("viewer-next.png"))

    def test_without_a_picture_the_page_says_so_and_shows_no_broken_image(self):
        os.remove(self.site.path("live.jpg"))
        self.browser.get(self.site.url())
        self.until(lambda: self.text("control-status") == "操作できます。", "the state")
        self.assertTrue(self.visible("no-picture"))
        self.assertEqual(self.text("no-picture"), "画像はまだありません。")
        self.assertFalse(self.visible("picture"))
        self.browser.save_screenshot(website.artifact_path("viewer-no-picture.png"))

    def test_a_site_the_owner_set_up_wrong_says_so_in_one_sentence(self):
        self.until(lambda: self.text("control-status") == "操作できます。", "the state")
        try:
            self.site.configure(period_ms=500)
            self.until(lambda: self.text("control-status") == "ただいま操作できません。", "the sentence")
            self.assertFalse(self.element("pan-right").is_enabled())
        finally:
            self.site.configure(period_ms=1000, stale_periods=2)

    def test_only_a_whole_jpeg_replaces_the_picture(self):
        self.until(lambda: self.picture_width() == 320, "the first picture")
        whole = jpeg(640, 480)
        fetches = lambda: self.site.php.output().count("GET /halvex2/live.jpg?")  # noqa: E731
        before = fetches()
        self.site.write("live.jpg", whole[: len(whole) // 2])
        self.until(lambda: fetches() >= before + 2, "two fetches of the half file")
        self.assertEqual(self.picture_width(), 320)
        self.site.write("live.jpg", whole)
        self.until(lambda: self.picture_width() == 640, "the new picture")


if __name__ == "__main__":
    unittest.main(verbosity=2)

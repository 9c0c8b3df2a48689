"""The archive page in headless Chromium, on PHP's built-in server: the
calendar of the kept days (a folder not made by the station left out), the
day's thumbnails, the full view with the keys ← → and Escape, the day's
time-lapse made by halvex-archive playing to its end, and not one request
outside the site.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import website  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

ARCHIVE_TOOL = os.environ.get("HALVEX_ARCHIVE_TOOL")
SHOTS = 12
FPS = 4


def test_source_frames(directory, count, width, height):
    """JPEG frames of GStreamer's moving ball, as 00000.jpg, 00001.jpg, ..."""
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", "num-buffers=%d" % count,
                    "pattern=ball", "!", "video/x-raw,width=%d,height=%d" % (width, height),
                    "!", "jpegenc", "!", "multifilesink",
                    "location=" + os.path.join(directory, "%05d.jpg")],
                   check=True, timeout=120)
    return [os.path.join(directory, "%05d.jpg" % i) for i in range(count)]


def make_day(root, day, count, place):
    """A day folder as the station files it: HHMM.jpg, HHMM_t.jpg, index.json."""
    folder = os.path.join(root, day)
    os.makedirs(folder)
    with tempfile.TemporaryDirectory() as frames, tempfile.TemporaryDirectory() as thumbs:
        pictures = test_source_frames(frames, count, 320, 240)
        thumbnails = test_source_frames(thumbs, count, 160, 120)
        shots = []
        for i in range(count):
            time = "%02d:%02d" % (7 + i * 10 // 60, i * 10 % 60)
            base = time.replace(":", "")
            shutil.copy(pictures[i], os.path.join(folder, base + ".jpg"))
            shutil.copy(thumbnails[i], os.path.join(folder, base + "_t.jpg"))
            shots.append({"time": time, "file": base + ".jpg",
                          "size": os.path.getsize(pictures[i]),
                          "thumbnail": base + "_t.jpg",
                          "thumbnail_size": os.path.getsize(thumbnails[i])})
    with open(os.path.join(folder, "index.json"), "w", encoding="utf-8") as f:
        json.dump({"generator": "halvex3-archive", "day": day, "place": place, "shots": shots},
                  f, ensure_ascii=False)


class ArchivePageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = website.Site()
        cls.data = tempfile.TemporaryDirectory(prefix="halvex-archive-data-")
        archive = os.path.join(cls.data.name, "archive")
        make_day(archive, "2026-11-30", 3, "屋上")
        make_day(archive, "2026-12-12", 5, "屋上")
        make_day(archive, "2026-12-13", SHOTS, "富士山<b>五合目</b>")
        with open(os.path.join(cls.data.name, "halvex3.conf"), "w") as f:
            f.write("[archive]\ntimelapse_fps=%d\n" % FPS)
        made = subprocess.run([ARCHIVE_TOOL, "--data-dir", cls.data.name, "timelapse",
                               "2026-12-13"], capture_output=True, text=True, timeout=180)
        assert made.returncode == 0, made.stderr
        shutil.copytree(archive, cls.site.path("archive"))
        # Someone else's folder beside the station's: not a day of the archive.
        os.makedirs(cls.site.path("archive/2026-12-01"))
        with open(cls.site.path("archive/2026-12-01/index.json"), "w") as f:
            f.write('{"day": "2026-12-01", "shots": []}')
        cls.site.start_php()
        cls.browser_context = website.chromium()
        cls.browser = cls.browser_context.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser_context.__exit__(None, None, None)
        cls.site.close()
        cls.data.cleanup()

    def until(self, condition, what, seconds=15):
        try:
            return WebDriverWait(self.browser, seconds, poll_frequency=0.1).until(
                lambda driver: condition())
        except Exception:
            self.fail("%s did not happen within %d s" % (what, seconds))

    def element(self, element_id):
        return self.browser.find_element(By.ID, element_id)

    def script(self, text):
        return self.browser.execute_script(text)

    def calendar_days(self):
        return [b.get_attribute("data-day")
                for b in self.browser.find_elements(By.CSS_SELECTOR, "#calendar button")]

    def grid_times(self):
        return [s.text for s in self.browser.find_elements(By.CSS_SELECTOR, "#grid span")]

    def open_page(self, query=""):
        self.browser.get(self.site.url("archive.php" + query))
        self.until(lambda: self.element("day-status").text.endswith("枚"), "the day loaded")

    def test_calendar_grid_and_full_view_with_keys(self):
        self.open_page()
        self.assertEqual(self.element("month-title").text, "2026年12月")
        self.assertEqual(self.calendar_days(), ["2026-12-12", "2026-12-13"])
        self.assertEqual(self.element("day-title").text, "2026年12月13日")
        # The place is text, never markup.
        self.assertEqual(self.element("day-place").text, "撮影場所: 富士山<b>五合目</b>")
        times = self.grid_times()
        self.assertEqual(len(times), SHOTS)
        self.assertEqual(times[:3], ["07:00", "07:10", "07:20"])
        self.assertEqual(self.script(
            "return [...document.querySelectorAll('#grid img')].every(i => i.loading === 'lazy')"),
            True)
        self.until(lambda: self.script(
            "return document.querySelector('#grid img').naturalWidth") == 160, "a thumbnail")
        self.browser.save_screenshot(website.artifact_path("archive-day.png"))

        self.browser.find_elements(By.CSS_SELECTOR, "#grid button")[0].click()
        self.until(lambda: self.element("full").is_displayed(), "the full view")
        self.until(lambda: self.script(
            "return document.getElementById('full-picture').naturalWidth") == 320, "the picture")
        self.assertEqual(self.element("full-caption").text, "2026年12月13日 07:00")
        self.assertFalse(self.element("full-prev").is_enabled())
        body = self.browser.find_element(By.TAG_NAME, "body")
        body.send_keys(Keys.ARROW_RIGHT)
        body.send_keys(Keys.ARROW_RIGHT)
        self.assertEqual(self.element("full-caption").text, "2026年12月13日 07:20")
        self.assertTrue(self.element("full-picture").get_attribute("src").endswith(
            "/archive/2026-12-13/0720.jpg"))
        body.send_keys(Keys.ARROW_LEFT)
        self.assertEqual(self.element("full-caption").text, "2026年12月13日 07:10")
        self.browser.save_screenshot(website.artifact_path("archive-full.png"))
        for _ in range(SHOTS + 2):
            body.send_keys(Keys.ARROW_RIGHT)
        self.assertEqual(self.element("full-caption").text, "2026年12月13日 08:50")
        self.assertFalse(self.element("full-next").is_enabled())
        body.send_keys(Keys.ESCAPE)
        self.until(lambda: not self.element("full").is_displayed(), "the full view to close")

    def test_other_months_and_days_from_the_calendar(self):
        self.open_page()
        self.assertFalse(self.element("month-next").is_enabled())
        self.element("month-prev").click()
        self.assertEqual(self.element("month-title").text, "2026年11月")
        self.assertEqual(self.calendar_days(), ["2026-11-30"])
        self.browser.find_element(By.CSS_SELECTOR, '#calendar button[data-day="2026-11-30"]').click()
        self.until(lambda: self.element("day-status").text == "3枚", "the other day")
        self.assertEqual(self.grid_times(), ["07:00", "07:10", "07:20"])
        self.assertFalse(self.element("timelapse-box").is_displayed())
        self.assertIn("day=2026-11-30", self.browser.current_url)
        # A day asked for in the address opens directly; an unknown one falls
        # back to the newest.
        self.open_page("?day=2026-12-12")
        self.assertEqual(len(self.grid_times()), 5)
        self.open_page("?day=2026-12-01")
        self.assertEqual(self.element("day-title").text, "2026年12月13日")

    def test_the_timelapse_plays_to_its_end(self):
        self.open_page()
        self.assertTrue(self.element("timelapse-box").is_displayed())
        self.until(lambda: self.script(
            "return document.getElementById('timelapse').readyState >= 1"), "the video's metadata")
        duration = self.script("return document.getElementById('timelapse').duration")
        self.assertAlmostEqual(duration, SHOTS / FPS, delta=0.3)
        self.script("const v = document.getElementById('timelapse'); v.muted = true; v.play();")
        self.until(lambda: self.script("return document.getElementById('timelapse').ended"),
                   "the video's end", seconds=30)
        self.assertEqual(self.script("return document.getElementById('timelapse').error"), None)

    def test_no_request_leaves_the_site(self):
        self.open_page()
        self.browser.find_elements(By.CSS_SELECTOR, "#grid button")[1].click()
        self.until(lambda: self.element("full").is_displayed(), "the full view")
        origin = "http://127.0.0.1:%d/" % self.site.port
        names = self.script(
            "return performance.getEntries().map(e => e.name).filter(n => n.startsWith('http'))")
        self.assertTrue(names)
        self.assertEqual([n for n in names if not n.startswith(origin)], [])

    def test_a_narrow_screen_keeps_everything_inside(self):
        self.browser.set_window_size(400, 900)
        try:
            self.open_page()
            self.assertLessEqual(self.script("return document.documentElement.scrollWidth"),
                                 self.script("return document.documentElement.clientWidth"))
            self.browser.save_screenshot(website.artifact_path("archive-narrow.png"))
        finally:
            self.browser.set_window_size(1280, 1000)

    def test_the_live_page_links_to_the_archive(self):
        self.browser.get(self.site.url())
        link = self.browser.find_element(By.CSS_SELECTOR, 'a[href="archive.php"]')
        self.assertTrue(link.is_displayed())


if __name__ == "__main__":
    unittest.main(verbosity=2)

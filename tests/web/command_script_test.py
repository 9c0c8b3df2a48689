"""command.php on PHP's built-in server: what it writes into command.txt for
a visitor, and every request it must refuse, with command.txt left as it was.
"""
import calendar
import concurrent.futures
import contextlib
import fcntl
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import website  # noqa: E402

FORM = {"Content-Type": "application/x-www-form-urlencoded"}


class CommandScriptTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = website.Site()
        cls.site.start_php()
        cls.holder = cls.site.new_token()
        cls.visitor = cls.site.new_token()

    @classmethod
    def tearDownClass(cls):
        cls.site.close()

    def setUp(self):
        self.site.configure()
        with contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(self.site.private, "state.json"))
        self.site.write("command.txt", website.NO_COMMAND)
        self.site.write("caminfo.txt", website.caminfo())

    def post(self, body, cookie=None, name="command.php", headers=None):
        status, headers_out, answer = self.site.request(
            name, data=body.encode(), cookie=cookie, headers=dict(FORM, **(headers or {})))
        return status, headers_out, answer.decode("utf-8", "replace")

    def command_bytes(self):
        with contextlib.suppress(FileNotFoundError):
            return self.site.read("command.txt")
        return None

    def command(self):
        return website.records(self.site.read("command.txt").decode("cp932"))

    def held_by_other(self, age_seconds):
        """command.txt as another visitor's command of age_seconds ago."""
        issued = time.strftime("%Y/%m/%d %H:%M:%S", time.gmtime(time.time() - age_seconds))
        return ('"0123456789abcdef01234567","ユーザーＩＤ"\r\n"%s","指令時間"\r\n"4","コマンド"\r\n'
                '"Sony EVI-D30","カメラ機種"\r\n"1","アドレス"\r\n"5","チルト速度"\r\n'
                '"5","パン速度"\r\n"0","ズーム"\r\n"0","チルト"\r\n"3","パン"\r\n'
                '"1","AE"\r\n"1","電源"\r\n' % issued).encode("cp932")

    def test_a_visitors_pan_is_twelve_records_of_the_sites_own_values(self):
        self.site.write("caminfo.txt", website.caminfo(zoom=3, tilt=-2, pan=4, ae=0, power=1))
        status, _, answer = self.post("op=pan&value=5", self.visitor)
        self.assertEqual(status, 200, answer)
        raw = self.site.read("command.txt")
        self.assertEqual(raw.count(b"\r\n"), 12)
        self.assertNotIn(b"\n", raw.replace(b"\r\n", b""))
        records = self.command()
        user_id = self.site.user_id(self.visitor)
        self.assertRegex(user_id, r"^[0-9a-f]{24}$")
        self.assertNotEqual(user_id, self.visitor)
        self.assertEqual([r[0] for r in records],
                         [user_id, records[1][0], "4", "Sony EVI-D30", "1", "5", "5",
                          "3", "-2", "5", "0", "1"])
        self.assertRegex(records[1][0], r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d$")
        self.assertEqual([r[1] for r in records][:4], ["ユーザーＩＤ", "指令時間", "コマンド", "カメラ機種"])

    def test_positions_the_operation_does_not_set_come_from_caminfo_or_defaults(self):
        cases = [
            ("no caminfo.txt", None, ["0", "0", "0", "1", "1"]),
            ("values in range", website.caminfo(zoom=10, tilt=10, pan=-10, ae=0, power=0),
             ["10", "10", "-10", "0", "0"]),
            ("values out of range", website.caminfo(zoom=11, tilt=-11, pan=99, ae=2, power=-1),
             ["0", "0", "0", "1", "1"]),
            ("half a file", website.caminfo(zoom=7)[:60], ["0", "0", "0", "1", "1"]),
        ]
        for name, info, expected in cases:
            with self.subTest(name):
                self.setUp()
                if info is None:
                    os.remove(self.site.path("caminfo.txt"))
                else:
                    self.site.write("caminfo.txt", info)
                status, _, answer = self.post("op=home", self.visitor)
                self.assertEqual(status, 200, answer)
                self.assertEqual([r[0] for r in self.command()][7:], expected)

    def test_bad_requests_are_refused_and_leave_command_txt_unchanged(self):
        cases = [
            # name, body, cookie, extra request, command.txt, expected status
            ("pan step above range", "op=pan&value=11", "visitor", None, None, 400),
            ("zoom step below range", "op=zoom&value=-1", "visitor", None, None, 400),
            ("tilt step not a number", "op=tilt&value=1e1", "visitor", None, None, 400),
            ("flag out of range", "op=ae&value=2", "visitor", None, None, 400),
            ("operation missing", "value=1", "visitor", None, None, 400),
            ("value missing", "op=pan", "visitor", None, None, 400),
            ("value where none belongs", "op=home&value=1", "visitor", None, None, 400),
            ("unknown operation", "op=shutdown", "visitor", None, None, 400),
            ("operation as a code", "op=4&value=1", "visitor", None, None, 400),
            ("camera model in the request", "op=home&model=Sony+EVI-G20", "visitor", None, None, 400),
            ("camera address in the request", "op=home&address=7", "visitor", None, None, 400),
            ("speed in the request", "op=home&pan_speed=14", "visitor", None, None, 400),
            ("ID in the request", "op=home&id=0123456789abcdef01234567", "visitor", None, None, 400),
            ("field in the query", "op=home", "visitor", "command.php?address=2", None, 400),
            ("huge body", "op=home&x=" + "a" * 200000, "visitor", None, None, 413),
            ("power not enabled", "op=power&value=0", "visitor", None, None, 403),
            ("reset not enabled", "op=reset", "visitor", None, None, 403),
            ("reset-all not enabled", "op=reset_all", "visitor", None, None, 403),
            ("no cookie", "op=home", None, None, None, 403),
            ("cookie not a token", "op=home", "../../secret.key", None, None, 403),
            ("another site's page", "op=home", "visitor", "origin", None, 403),
            ("while another holds control", "op=home", "visitor", None, "held", 409),
            ("while Live Stop", "op=home", "visitor", None, website.LIVE_STOP, 503),
            ("without command.txt", "op=home", "visitor", None, b"", 503),
            ("the holder's ID copied into the cookie", "op=home", "copied", None, "held", 403),
            ("a token made of the holder's ID", "op=home", "padded", None, "held", 409),
        ]
        held = self.held_by_other(5)
        holder_id = "0123456789abcdef01234567"
        for name, body, cookie, extra, command_file, expected in cases:
            with self.subTest(name):
                self.setUp()
                if command_file == "held":
                    self.site.write("command.txt", held)
                elif command_file == b"":
                    os.remove(self.site.path("command.txt"))
                elif command_file is not None:
                    self.site.write("command.txt", command_file)
                before = self.command_bytes()
                cookie_value = {"visitor": self.visitor, None: None, "copied": holder_id,
                                "padded": holder_id + "00000000"}.get(cookie, cookie)
                headers = {"Origin": "http://evil.example"} if extra == "origin" else None
                name_ = extra if extra and extra.startswith("command.php") else "command.php"
                status, response_headers, answer = self.post(body, cookie_value, name_, headers)
                self.assertEqual(status, expected, answer)
                self.assertEqual(self.command_bytes(), before)
                self.assertFalse([f for f in os.listdir(self.site.dir) if f.startswith(".command")])
                if expected == 409:
                    wait = int(response_headers["Retry-After"])
                    # Not yet carried out: the station takes another visitor at the
                    # latest a period and the time-out after the command's second.
                    self.assertTrue(52 <= wait <= 58, wait)
                    self.assertIn(str(wait), answer)

    def test_a_get_is_not_a_command(self):
        status, headers, _ = self.site.request("command.php?op=home", cookie=self.visitor)
        self.assertEqual(status, 405)
        self.assertEqual(headers["Allow"], "POST")
        self.assertEqual(self.site.read("command.txt"), website.NO_COMMAND)

    def test_one_command_per_period_for_the_whole_site(self):
        self.site.configure(period_ms=30000)
        status, _, answer = self.post("op=home", self.holder)
        self.assertEqual(status, 200, answer)
        sent = self.command()
        # The holder again; then, after the station carried the command out
        # and freed control, a new visitor, who is offered the turn but not
        # before the period ends, and a visitor who dropped the cookie for a
        # fresh one, who queues behind them.
        carried = website.caminfo(user=sent[0][0], time_text=sent[1][0])
        cases = [("the holder", self.holder, None, 429),
                 ("another visitor once control is free", self.visitor, website.NO_COMMAND, 429),
                 ("a fresh cookie", self.site.new_token(), website.NO_COMMAND, 409)]
        for name, cookie, command_file, expected in cases:
            with self.subTest(name):
                if command_file is not None:
                    self.site.write("command.txt", command_file)
                    self.site.write("caminfo.txt", carried)
                before = self.site.read("command.txt")
                status, headers, answer = self.post("op=home", cookie)
                self.assertEqual(status, expected, answer)
                self.assertTrue(1 <= int(headers["Retry-After"]) <= 300)
                self.assertEqual(self.site.read("command.txt"), before)

    def test_control_frees_after_the_conflict_time_out(self):
        self.site.write("command.txt", self.held_by_other(63))
        status, _, answer = self.post("op=home", self.visitor)
        self.assertEqual(status, 200, answer)
        self.assertEqual(self.command()[0][0], self.site.user_id(self.visitor))

    def test_command_times_are_at_least_a_second_apart(self):
        times = []
        for _ in range(3):
            time.sleep(1.02)
            status, _, answer = self.post("op=home", self.visitor)
            self.assertEqual(status, 200, answer)
            times.append(calendar.timegm(time.strptime(self.command()[1][0], "%Y/%m/%d %H:%M:%S")))
        self.assertGreaterEqual(times[1] - times[0], 1)
        self.assertGreaterEqual(times[2] - times[1], 1)

    def test_simultaneous_visitors_get_one_command_through(self):
        self.site.configure(period_ms=30000)
        tokens = [self.site.new_token() for _ in range(8)]
        # The window between judging the file and replacing it is short:
        # several rounds give an unlocked script the chance to show itself.
        for round_ in range(15):
            with self.subTest(round=round_):
                self.setUp()
                self.site.configure(period_ms=30000)
                with concurrent.futures.ThreadPoolExecutor(len(tokens)) as pool:
                    answers = list(pool.map(lambda t: self.post("op=home", t), tokens))
                statuses = [a[0] for a in answers]
                self.assertIn(200, statuses, answers[0])
                self.assertEqual(statuses.count(200), 1, statuses)
                # The others find control held, or the period not over yet.
                self.assertLessEqual(set(statuses) - {200}, {409, 429}, statuses)
                winner = tokens[statuses.index(200)]
                self.assertEqual(self.command()[0][0], self.site.user_id(winner))
                self.assertEqual(len(self.command()), 12)

    def test_power_and_resets_once_the_owner_allows_them(self):
        self.site.configure(operations=["power", "reset", "reset_all"])
        for body, code, power in [("op=power&value=0", "0", "0"), ("op=reset", "9", "1"),
                                  ("op=reset_all", "10", "1")]:
            with self.subTest(body):
                time.sleep(1.02)
                status, _, answer = self.post(body, self.visitor)
                self.assertEqual(status, 200, answer)
                self.assertEqual(self.command()[2][0], code)
                self.assertEqual(self.command()[11][0], power)

    def test_the_cookie_is_a_fresh_http_only_strict_token(self):
        status, headers, _ = self.site.request("")
        self.assertEqual(status, 200)
        cookie = headers["Set-Cookie"]
        self.assertRegex(cookie, r"^halvex_token=[0-9a-f]{32};")
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)
        self.assertNotEqual(self.site.new_token(), self.site.new_token())
        # A visitor who has a token keeps it.
        status, headers, _ = self.site.request("", cookie=self.visitor)
        self.assertIsNone(headers.get("Set-Cookie"))

    def test_a_private_directory_visitors_could_read_stops_the_site_before_it_is_made(self):
        cases = [("inside the document root", os.path.join(self.site.root, "private")),
                 ("inside the site's folder", os.path.join(self.site.dir, "private")),
                 ("the site's folder by a detour", os.path.join(self.site.private, "..", "htdocs"))]
        for name, inside in cases:
            with self.subTest(name):
                self.site.configure(private_dir=inside)
                status, _, answer = self.post("op=home", self.visitor)
                self.assertEqual(status, 500, answer)
                self.assertIn("ただいま操作できません", answer)
                self.assertFalse(os.path.exists(os.path.join(inside, "secret.key")))
                if "detour" not in name:
                    self.assertFalse(os.path.exists(inside))
                self.assertEqual(self.site.read("command.txt"), website.NO_COMMAND)
                status, _, _ = self.site.request("state.php", cookie=self.visitor)
                self.assertEqual(status, 500)
        self.assertIn("must lie outside", self.site.php.output())

    def test_a_private_directory_that_cannot_be_made_is_named_in_the_log(self):
        blocker = os.path.join(self.site.tmp.name, "a-file")
        with open(blocker, "w"):
            pass
        self.site.configure(private_dir=os.path.join(blocker, "private"))
        status, _, answer = self.post("op=home", self.visitor)
        self.assertEqual(status, 500, answer)
        self.assertNotIn(blocker, answer)
        log = self.site.php.output()
        self.assertIn("'private_dir' (%s/private) cannot be created by PHP, which runs as" % blocker, log)
        self.assertEqual(self.site.read("command.txt"), website.NO_COMMAND)

    def test_the_private_directory_denies_the_web_server(self):
        self.assertEqual(self.post("op=home", self.visitor)[0], 200)
        with open(os.path.join(self.site.private, ".htaccess")) as f:
            self.assertIn("Require all denied", f.read())

    def test_hostile_requests_leave_command_txt_unchanged(self):
        origin = "http://127.0.0.1:%d" % self.site.port
        now = int(time.time())
        ahead = '{"last":{"id":"x","time":"t","t":%d,"ms":0,"bytes":""}}' % (now + 5)
        cases = [
            # name, what the case sets up, body, request headers, chunked, status
            ("period_ms under 1000", {"config": {"period_ms": 999}}, "op=home", {}, False, 500),
            ("the state cannot be saved", {"state_dir": True}, "op=home", {}, False, 500),
            ("the lock held past the budget", {"lock": True}, "op=home", {}, False, 503),
            ("a command time ahead of the clock", {"state": ahead}, "op=home", {}, False, 429),
            ("config.php that does not parse", {"config_text": "<?php return [;"}, "op=home", {},
             False, 500),
            ("an oversized chunked body", {}, "op=home&x=" + "a" * 5000, {}, True, 413),
            ("https origin for an http site", {}, "op=home", {"Origin": "https" + origin[4:]}, False,
             403),
            ("an origin with a user part", {}, "op=home", {"Origin": "http://evil\\@" + origin[7:]},
             False, 403),
            ("an origin with a path", {}, "op=home", {"Origin": origin + "/x"}, False, 403),
            ("an origin of another port", {}, "op=home", {"Origin": origin + "1"}, False, 403),
            ("the null origin", {}, "op=home", {"Origin": "null"}, False, 403),
            ("a cross-site fetch", {}, "op=home", {"Sec-Fetch-Site": "cross-site"}, False, 403),
            ("a same-site fetch from a neighbour", {}, "op=home", {"Sec-Fetch-Site": "same-site"},
             False, 403),
            ("a view that is not listed", {"config": {"views": [{"name": "a", "pan": 1, "tilt": 1,
                                                                 "zoom": 1}]}},
             "op=view&value=1", {}, False, 400),
            ("a view without views", {}, "op=view&value=0", {}, False, 403),
            ("a view out of range in config.php", {"config": {"views": [{"name": "a", "pan": 11,
                                                                         "tilt": 0, "zoom": 0}]}},
             "op=view&value=0", {}, False, 500),
            ("a join with a value", {}, "op=join&value=1", {}, False, 400),
        ]
        for name, setup, body, headers, chunked, expected in cases:
            with self.subTest(name):
                self.setUp()
                with contextlib.ExitStack() as stack:
                    if "config" in setup:
                        self.site.configure(**setup["config"])
                    if "config_text" in setup:
                        self.site.write("config.php", setup["config_text"].encode())
                    if setup.get("state_dir"):
                        os.mkdir(os.path.join(self.site.private, "state.json"))
                        stack.callback(os.rmdir, os.path.join(self.site.private, "state.json"))
                    if "state" in setup:
                        with open(os.path.join(self.site.private, "state.json"), "w") as f:
                            f.write(setup["state"])
                    if setup.get("lock"):
                        stack.enter_context(self.held_lock())
                    before = self.command_bytes()
                    started = time.monotonic()
                    status, _, answer = self.site.request(
                        "command.php", data=body.encode(), cookie=self.visitor,
                        headers=dict(FORM, **headers), chunked=chunked)
                    elapsed = time.monotonic() - started
                answer = answer.decode("utf-8", "replace")
                self.assertEqual(status, expected, answer)
                self.assertEqual(self.command_bytes(), before)
                self.assertNotIn(self.site.root, answer)
                self.assertLess(elapsed, 1.0)
        log = self.site.php.output()
        self.assertIn("'period_ms' must be a whole number from 1000", log)
        self.assertIn("halvex site: ParseError", log)
        self.assertIn("cannot replace", log)

    @contextlib.contextmanager
    def held_lock(self):
        os.makedirs(self.site.private, exist_ok=True)
        with open(os.path.join(self.site.private, "command.lock"), "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            try:
                yield
            finally:
                fcntl.flock(lock, fcntl.LOCK_UN)

    def test_posts_while_the_lock_is_held_are_answered_within_the_budget(self):
        tokens = [self.site.new_token() for _ in range(20)]
        before = self.command_bytes()

        def timed(token):
            started = time.monotonic()
            status = self.post("op=home", token)[0]
            return status, time.monotonic() - started

        with self.held_lock(), concurrent.futures.ThreadPoolExecutor(len(tokens)) as pool:
            results = list(pool.map(timed, tokens))
        self.assertEqual([status for status, _ in results], [503] * len(tokens))
        # Four PHP workers: five rounds of one budget each at the most.
        self.assertLess(max(elapsed for _, elapsed in results), 5 * 0.5 + 1.0)
        self.assertEqual(self.command_bytes(), before)

    def test_time_zones_php_knows_are_taken(self):
        for zone in ["Etc/UTC", "UTC", "Asia/Tokyo", "America/Argentina/Buenos_Aires"]:
            with self.subTest(zone):
                self.site.configure(timezone=zone)
                status, _, body = self.site.request("", cookie=self.visitor)
                self.assertEqual(status, 200, body)
                self.assertIn(('data-timezone="%s"' % zone).encode(), body)

    def test_state_says_who_holds_control(self):
        self.site.write("command.txt", self.held_by_other(10))
        status, _, body = self.site.request("state.php", cookie=self.visitor)
        self.assertEqual(status, 200)
        self.assertIn('"control":{"holder":"other"}', body.decode())
        # Who joins now waits for the station to let the holder's command go.
        self.assertRegex(body.decode(), r'"queue":\{"length":0,"place":null,"wait_ms":5[012]\d\d\d\}')
        self.site.write("command.txt", website.LIVE_STOP)
        self.assertIn(b'"station":"live_stop"', self.site.request("state.php", cookie=self.visitor)[2])


class HostTest(unittest.TestCase):
    """What a rented host changes: display_errors on, a folder name with a blank."""

    def site(self, directory="halvex2", ini=()):
        site = website.Site(directory=directory)
        self.addCleanup(site.close)
        site.start_php(ini=ini)
        site.write("command.txt", website.NO_COMMAND)
        return site

    def test_an_oversized_body_is_413_without_a_word_of_the_server_with_display_errors_on(self):
        site = self.site(ini=("display_errors=1", "post_max_size=64K"))
        token = site.new_token()
        cases = [("over post_max_size", "a" * 100000, False),
                 ("over post_max_size, chunked", "a" * 100000, True),
                 ("over the command's size, chunked", "a" * 1000, True),
                 ("over the command's size", "a" * 1000, False)]
        for name, filler, chunked in cases:
            with self.subTest(name):
                status, headers, body = site.request(
                    "command.php", data=("op=home&x=" + filler).encode(), cookie=token,
                    headers=FORM, chunked=chunked)
                self.assertEqual(status, 413, body[:300])
                self.assertEqual(headers["Content-Type"], "application/json; charset=UTF-8")
                self.assertNotIn(b"Warning", body)
                self.assertNotIn(site.tmp.name.encode(), body)
                self.assertEqual(site.read("command.txt"), website.NO_COMMAND)

    def test_the_check_page_is_off_by_default_and_names_what_the_owner_must_fix(self):
        site = self.site()
        self.assertEqual(site.request("check.php")[0], 404)
        self.assertEqual(site.request("check.php?key=")[0], 404)
        key = "k" * 20
        # A folder anyone may write, a private directory in the document
        # root, a period the station cannot serve, an access log with the
        # station's fetch.
        log = os.path.join(site.tmp.name, "access.log")
        with open(log, "w") as f:
            f.write('127.0.0.1 - - [13/Dec/2026:10:00:00 +0000] "GET /halvex2/command.txt HTTP/1.1" 200 '
                    '12 "-" "Mozilla/5.0"\n'
                    '127.0.0.1 - - [13/Dec/2026:10:00:04 +0000] "GET /halvex2/command.txt HTTP/1.1" 200 '
                    '12 "-" "HalvexV3/3.12"\n')
        os.chmod(site.dir, 0o777)
        site.configure(check_key=key, period_ms=500, private_dir=os.path.join(site.root, "p"),
                       access_log=log)
        self.assertEqual(site.request("check.php?key=" + "k" * 19 + "x")[0], 404)
        status, _, body = site.request("check.php?key=" + key)
        page = body.decode()
        self.assertEqual(status, 200, page)
        for expected in ["PHP runs as", "root (uid 0)" if os.geteuid() == 0 else "(uid ",
                         "mode 777", "is world-writable",
                         "must lie outside the web server&#039;s document root",
                         "&#039;period_ms&#039; must be a whole number from 1000",
                         "13/Dec/2026:10:00:04 +0000"]:
            self.assertIn(expected, page)
        self.assertFalse(os.path.exists(os.path.join(site.root, "p")))
        # Without the log: the station's last reset.
        site.configure(check_key=key)
        page = site.request("check.php?key=" + key)[2].decode()
        self.assertIn("the station last wrote &quot;No Command&quot;", page)
        self.assertIn("faults of config.php</th><td>none", page)

    def test_a_folder_with_a_blank_in_its_name_works(self):
        site = self.site(directory="halvex 2")
        status, headers, _ = site.request("")
        self.assertEqual(status, 200)
        self.assertIn("path=/halvex%202/", headers["Set-Cookie"])
        token = site.new_token()
        status, _, answer = site.request("command.php", data=b"op=home", cookie=token, headers=FORM)
        self.assertEqual(status, 200, answer)
        self.assertEqual(website.records(site.read("command.txt").decode("cp932"))[0][0],
                         site.user_id(token))


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""command.php on PHP's built-in server: what it writes into command.txt for
a visitor, and every request it must refuse, with command.txt left as it was.
"""
import calendar
import concurrent.futures
import contextlib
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
                    self.assertTrue(50 <= wait <= 56, wait)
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
        sent = self.site.read("command.txt")
        # The holder again; then, after the station freed control, a new
        # visitor and a visitor who dropped the cookie for a fresh one.
        cases = [("the holder", self.holder, None),
                 ("another visitor once control is free", self.visitor, website.NO_COMMAND),
                 ("a fresh cookie", self.site.new_token(), website.NO_COMMAND)]
        for name, cookie, command_file in cases:
            with self.subTest(name):
                if command_file is not None:
                    self.site.write("command.txt", command_file)
                before = self.site.read("command.txt")
                status, headers, answer = self.post("op=home", cookie)
                self.assertEqual(status, 429, answer)
                self.assertTrue(1 <= int(headers["Retry-After"]) <= 30)
                self.assertEqual(self.site.read("command.txt"), before)
        self.assertTrue(sent)

    def test_control_frees_after_the_conflict_time_out(self):
        self.site.write("command.txt", self.held_by_other(61))
        status, _, answer = self.post("op=home", self.visitor)
        self.assertEqual(status, 200, answer)
        self.assertEqual(self.command()[0][0], self.site.user_id(self.visitor))

    def test_command_times_are_at_least_a_second_apart(self):
        self.site.configure(period_ms=100)
        times = []
        for _ in range(3):
            time.sleep(0.12)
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
                    statuses = list(pool.map(lambda t: self.post("op=home", t)[0], tokens))
                self.assertEqual(statuses.count(200), 1, statuses)
                # The others find control held, or the period not over yet.
                self.assertLessEqual(set(statuses) - {200}, {409, 429}, statuses)
                winner = tokens[statuses.index(200)]
                self.assertEqual(self.command()[0][0], self.site.user_id(winner))
                self.assertEqual(len(self.command()), 12)

    def test_power_and_resets_once_the_owner_allows_them(self):
        self.site.configure(operations=["power", "reset", "reset_all"], period_ms=100)
        for body, code, power in [("op=power&value=0", "0", "0"), ("op=reset", "9", "1"),
                                  ("op=reset_all", "10", "1")]:
            with self.subTest(body):
                time.sleep(0.12)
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

    def test_a_private_directory_inside_the_document_root_stops_the_site(self):
        inside = os.path.join(self.site.root, "private")
        self.site.configure(private_dir=inside)
        status, _, answer = self.post("op=home", self.visitor)
        self.assertEqual(status, 500, answer)
        self.assertFalse(os.path.exists(os.path.join(inside, "secret.key")))
        self.assertEqual(self.site.read("command.txt"), website.NO_COMMAND)
        status, _, _ = self.site.request("state.php", cookie=self.visitor)
        self.assertEqual(status, 500)

    def test_state_says_who_holds_control(self):
        self.site.write("command.txt", self.held_by_other(10))
        status, _, body = self.site.request("state.php", cookie=self.visitor)
        self.assertEqual(status, 200)
        self.assertRegex(body.decode(), r'"control":\{"holder":"other","wait":(4[89]|50)\}')
        self.site.write("command.txt", website.LIVE_STOP)
        self.assertIn(b'"station":"live_stop"', self.site.request("state.php", cookie=self.visitor)[2])


if __name__ == "__main__":
    unittest.main(verbosity=2)

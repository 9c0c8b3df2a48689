"""Turns and the queue on PHP's built-in server, with the station's side
played by the test: caminfo.txt written as the station writes it when it
carried a command out, "No Command" when its reset frees control. Visitors
come from different loopback addresses, as different homes do.
"""
import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import website  # noqa: E402

TURN_SECONDS = 10
TIMEOUT = 2


class TurnsTest(unittest.TestCase):
    def setUp(self):
        self.site = website.Site(period_ms=1000, turn_seconds=TURN_SECONDS,
                                 conflict_timeout=TIMEOUT)
        self.addCleanup(self.site.close)
        self.site.start_php()
        self.site.write("command.txt", website.NO_COMMAND)
        self.site.write("caminfo.txt", website.caminfo())

    def command(self):
        return website.records(self.site.read("command.txt").decode("cp932"))

    def carry_out(self):
        """What the station does with the command on the server: caminfo.txt reports it."""
        records = self.command()
        self.site.write("caminfo.txt", website.caminfo(user=records[0][0], time_text=records[1][0]))

    def send_until(self, visitor, seconds, waiting=()):
        """Sends once a period while the site accepts, while the pages of
        the waiting visitors ask for the state; the statuses seen."""
        statuses = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for other in waiting:
                other.state()
            status, answer = visitor.post("op=home")
            statuses.append(status)
            if status == 200:
                self.carry_out()
            elif status != 429:
                return statuses, answer
            time.sleep(1.05)
        return statuses, None

    def test_visitors_take_turns_in_order_and_the_next_may_send_when_the_station_takes_it(self):
        a, b, c = (website.Visitor(self.site, "127.0.0.%d" % n) for n in (2, 3, 4))
        self.assertEqual(a.post("op=home")[0], 200)
        self.carry_out()
        started = time.monotonic()
        status, answer = b.post("op=pan&value=1")
        self.assertEqual((status, answer["reason"], answer["place"]), (409, "queued", 1), answer)
        self.assertEqual(c.post("op=join")[1]["place"], 2)
        state = c.state()
        self.assertEqual(state["queue"]["place"], 2)
        self.assertEqual(state["control"]["holder"], "other")
        # B waits the rest of A's turn and one hand-over; C one turn more.
        self.assertAlmostEqual(b.state()["queue"]["wait_ms"] / 1000, TURN_SECONDS + TIMEOUT, delta=1.5)
        self.assertAlmostEqual(state["queue"]["wait_ms"] / 1000, 2 * (TURN_SECONDS + TIMEOUT), delta=1.5)
        a_state = a.state()
        self.assertTrue(a_state["turn"]["mine"])
        self.assertAlmostEqual(a_state["turn"]["left_ms"] / 1000, TURN_SECONDS, delta=1.5)

        # A keeps clicking: refused once the turn is over, and queued behind C.
        statuses, answer = self.send_until(a, TURN_SECONDS + 3, waiting=(b, c))
        self.assertEqual(answer and answer["reason"], "turn_over", statuses)
        self.assertEqual(answer["place"], 2)
        self.assertAlmostEqual(time.monotonic() - started, TURN_SECONDS, delta=1.6)
        last_carried = os.stat(self.site.path("caminfo.txt")).st_mtime

        # B is offered the turn; it may send once the station would take it.
        b_state = b.state()
        self.assertTrue(b_state["turn"]["mine"])
        opens = time.time() + b_state["turn"]["open_ms"] / 1000
        self.assertGreaterEqual(opens, last_carried + TIMEOUT)
        self.assertLessEqual(opens, int(last_carried) + 1 + TIMEOUT + 0.01)
        status, answer = b.post("op=home")
        if b_state["turn"]["open_ms"] > 0:
            self.assertEqual((status, answer["reason"]), (409, "your_turn"), answer)
        self.assertEqual(a.post("op=home")[0], 409)
        self.assertEqual(c.post("op=home")[0], 409)
        time.sleep(max(0.0, opens - time.time()) + 0.05)
        self.assertEqual(b.post("op=home")[0], 200)
        self.assertEqual(self.command()[0][0], self.site.user_id(b.token))
        self.assertEqual(c.state()["queue"]["place"], 1)
        self.assertEqual(a.state()["queue"]["place"], 2)

    def test_an_entry_lapses_when_its_page_stops_asking(self):
        # A keeps the camera for the whole test.
        self.site.configure(period_ms=1000, turn_seconds=TURN_SECONDS, conflict_timeout=60)
        a, b, c = (website.Visitor(self.site, "127.0.0.%d" % n) for n in (2, 3, 4))
        self.assertEqual(a.post("op=home")[0], 200)
        self.assertEqual(b.post("op=join")[1]["place"], 1)
        self.assertEqual(c.post("op=join")[1]["place"], 2)
        # C's page keeps asking; B's was closed.
        deadline = time.monotonic() + 3 * 1.0 + 2.5
        while time.monotonic() < deadline and c.state()["queue"]["place"] != 1:
            time.sleep(0.5)
        self.assertEqual(c.state()["queue"]["place"], 1)
        self.assertGreater(time.monotonic() - (deadline - 5.5), 3.0)
        status, answer = b.post("op=join")
        self.assertEqual(answer["place"], 2, answer)

    def test_new_tokens_join_at_the_end_and_one_address_holds_two_places(self):
        a = website.Visitor(self.site, "127.0.0.2")
        self.assertEqual(a.post("op=home")[0], 200)
        bot = [website.Visitor(self.site, "127.0.0.5") for _ in range(3)]
        other = website.Visitor(self.site, "127.0.0.6")
        self.assertEqual(bot[0].post("op=join")[1]["place"], 1)
        self.assertEqual(other.post("op=join")[1]["place"], 2)
        self.assertEqual(bot[1].post("op=join")[1]["place"], 3)
        status, answer = bot[2].post("op=home")
        self.assertEqual((status, answer["reason"]), (429, "address"), answer)
        self.assertNotIn(self.site.user_id(bot[2].token), json.dumps(self.state_file()))
        # The holder's own address counts too.
        a2 = website.Visitor(self.site, "127.0.0.2")
        self.assertEqual(a2.post("op=join")[1]["place"], 4)
        self.assertEqual(website.Visitor(self.site, "127.0.0.2").post("op=join")[0], 429)

    def state_file(self):
        with open(os.path.join(self.site.private, "state.json")) as f:
            return json.load(f)

    def test_a_command_the_stations_reset_overwrote_is_written_again(self):
        a = website.Visitor(self.site, "127.0.0.2")
        self.assertEqual(a.post("op=pan&value=3")[0], 200)
        sent = self.site.read("command.txt")
        cases = [
            # name, caminfo.txt, rewritten
            ("not carried out", website.caminfo(), True),
            ("once more", website.caminfo(user="someone", time_text="2026/01/01 00:00:00"), True),
            ("and a third time", website.caminfo(), True),
            ("but no more than three times", website.caminfo(), False),
        ]
        for name, info, rewritten in cases:
            with self.subTest(name):
                self.site.write("caminfo.txt", info)
                self.site.write("command.txt", website.NO_COMMAND)
                a.state()
                self.assertEqual(self.site.read("command.txt"), sent if rewritten else website.NO_COMMAND)
        self.assertEqual(self.site.php.output().count("written again after the station reset"), 3)

    def test_a_command_the_station_carried_out_is_not_written_again(self):
        a, b = website.Visitor(self.site, "127.0.0.2"), website.Visitor(self.site, "127.0.0.3")
        self.assertEqual(a.post("op=pan&value=3")[0], 200)
        self.carry_out()
        self.site.write("command.txt", website.NO_COMMAND)
        for visitor in (a, b):
            visitor.state()
            self.assertEqual(self.site.read("command.txt"), website.NO_COMMAND)
        # Control is free at once: B is offered the turn and may send.
        self.assertEqual(b.state()["control"]["holder"], "none")
        time.sleep(1.05)
        self.assertEqual(b.post("op=home")[0], 200)

    def test_a_view_is_one_command_of_code_11_with_its_three_steps(self):
        self.site.configure(period_ms=1000, views=[
            {"name": "正面", "pan": 0, "tilt": 0, "zoom": 0},
            {"name": "入口", "pan": -6, "tilt": 2, "zoom": 4}])
        self.site.write("caminfo.txt", website.caminfo(zoom=9, tilt=-9, pan=9, ae=0, power=1))
        a = website.Visitor(self.site, "127.0.0.2")
        status, answer = a.post("op=view&value=1")
        self.assertEqual(status, 200, answer)
        self.assertEqual([r[0] for r in self.command()][2:],
                         ["11", "Sony EVI-D30", "1", "5", "5", "4", "2", "-6", "0", "1"])
        status, _, page = self.site.request("", cookie=a.token)
        self.assertIn('data-op="view" data-value="1" disabled>入口</button>', page.decode())


if __name__ == "__main__":
    unittest.main(verbosity=2)

#!/usr/bin/python3
"""The full table of commands posted just after the station's fetch: 10,
30, 100 and 500 ms after the fetch at which the station finds the holder's
control timed out, twenty times each, with the real station, pyftpdlib and
the camera simulator. The end-to-end test runs three of each; this runs
the whole table (about six minutes) and prints how long each command took
to be carried out and how often the site wrote one again after the
station's reset overwrote it.

Needs HALVEX_STATION, HALVEX_SETTINGS_TOOL and VISCA_SIM in the
environment, as the end-to-end test does (the CMake target sets them).
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "tests", "web"))
import station_e2e_test  # noqa: E402


class LostCommandBench(station_e2e_test.StationEndToEndTest):
    def test_the_full_table(self):
        repeats = int(os.environ.get("HALVEX_LOST_REPEATS", "20"))
        delays, rewrites = station_e2e_test.lost_command_cases(self, repeats)
        self.assertEqual(len(delays), 4 * repeats)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "LostCommandBench.test_the_full_table"], verbosity=2)

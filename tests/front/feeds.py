"""Feeds of hsibench serve, fed by a test sender: JSON lines over UDP and on standard
input arrive in the state (in units, in dots, as a position with a navaid tuned); a
malformed line is counted and skipped while the feed goes on; a flood of 10,000 lines
a second is published at most at the frame rate, with no growth of memory; a feed
that falls silent turns stale (the receiver without power: NAV, GS and miles flags)
and recovers by itself; a control moved while the feed runs holds its variable until
released; and the page says all this in its source line. Bad --feed sources are one
line and exit 1.

usage: feeds.py HSIBENCH WINE_RUN GAUGEHOST GAU FIXTURES SCRATCH"""
import json
import os
import shutil
import socket
import subprocess
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from bench_server import start_bench  # noqa: E402
from browser import start_chromium  # noqa: E402

HSIBENCH, WINE_RUN, GAUGEHOST, GAU, FIXTURES, SCRATCH = sys.argv[1:7]
del sys.argv[1:7]
NAVDATA = os.path.join(FIXTURES, "tracks_nav.dat")  # TST, a VOR-DME at 47 N 8 E, 1500 ft


def read(path):
    with open(path) as file:
        return file.read()


class Bench:
    """hsibench serve with a feed; `stdin` makes its standard input a pipe of ours."""

    def __init__(self, name, feed):
        os.makedirs(SCRATCH, exist_ok=True)
        self.module = os.path.join(SCRATCH, name + ".gau")
        shutil.copyfile(GAU, self.module)
        scenarios = os.path.join(SCRATCH, "no_scenarios")  # the shipped ones tune navaids of the real database
        os.makedirs(scenarios, exist_ok=True)
        command = [HSIBENCH, "serve", "--port", "0", "--feed", feed, "--navdata", NAVDATA, "--scenarios", scenarios,
                   self.module,
                   "--gaugehost", GAUGEHOST, "--wine-run", WINE_RUN]
        self.log = os.path.join(SCRATCH, name + ".log")
        if feed == "stdin":
            with open(self.log, "w") as out:
                self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=out, stderr=subprocess.STDOUT)
            deadline = time.time() + 60
            while "the live bench is at" not in read(self.log):
                assert time.time() < deadline and self.process.poll() is None, read(self.log)
                time.sleep(0.05)
            self.address = read(self.log).split("the live bench is at ")[1].split()[0]
        else:
            self.process, self.address, _ = start_bench(command, self.log)
            self.udp_port = int(read(self.log).split("UDP 127.0.0.1 port ")[1].split()[0])
            self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)

    def send(self, *lines):
        data = "".join(line + "\n" for line in lines).encode()
        if self.process.stdin:
            self.process.stdin.write(data)
            self.process.stdin.flush()
        else:
            self.udp.sendto(data, ("127.0.0.1", self.udp_port))

    def state(self):
        with urllib.request.urlopen(self.address.split("?")[0] + "api/state", timeout=10) as answer:
            return json.load(answer)

    def frame(self, body):
        request = urllib.request.Request(self.address + "api/frame", json.dumps(body).encode(),
                                         {"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            answer.read()

    def wait_for(self, condition, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            state = self.state()
            if condition(state):
                return state
            time.sleep(0.02)
        raise AssertionError("the state never came to it; the last: %s" % state)

    def resident_kib(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            return int(next(line for line in status if line.startswith("VmRSS:")).split()[1])

    def close(self):
        if self.process.stdin:
            self.process.stdin.close()
        else:
            self.udp.close()
        self.process.terminate()
        self.process.wait(timeout=20)


class EachFeedKind(unittest.TestCase):
    def check_feed(self, bench):
        variables = lambda state: state["variables"]  # noqa: E731
        bench.send('{"t": 1, "heading": 123.5, "course": 80, "deviation_dots": -1, "glideslope": 40, '
                   '"distance": 7.5, "nav": 1, "gs": 1}')
        state = bench.wait_for(lambda s: variables(s).get("heading") == 123.5)
        self.assertEqual(state["source"], "feed")
        self.assertAlmostEqual(variables(state)["deviation"], -62.857, places=2)
        self.assertEqual((variables(state)["course"], variables(state)["glideslope"], variables(state)["distance"]),
                         (80, 40, 7.5))

        # Malformed lines are counted and skipped; the lines after them still count.
        bench.send("not json", '{"heading": "north"}', '{"gs": 2}', '["heading", 1]', '{"t": 2}',
                   '{"heading": 124, "dme": 0}')
        state = bench.wait_for(lambda s: variables(s).get("heading") == 124 and s["feed"]["malformed"] == 5)
        self.assertEqual(variables(state)["distance"], -1)  # no DME: the miles flag
        self.assertEqual(state["feed"]["received"], 2)
        self.assertIn("no variable", state["feed"]["lastError"])

        # A position with a navaid tuned: the navigation model gives the rest, here
        # 0.1 degree of latitude (6 miles) north of the VOR on the 360 radial, from it.
        bench.send('{"lat": 47.1, "lon": 8.0, "alt_ft": 4500, "navaid": "TST", "heading": 10, "course": 360}')
        state = bench.wait_for(lambda s: variables(s).get("heading") == 10)
        self.assertEqual((variables(state)["nav"], variables(state)["course"]), (1, 360))
        self.assertAlmostEqual(variables(state)["distance"], 6.05, delta=0.1)
        bench.send('{"lat": 47.1, "lon": 8.0, "alt_ft": 4500, "navaid": "NOWHERE", "heading": 10, "course": 360}')
        state = bench.wait_for(lambda s: s["feed"]["malformed"] == 6)
        self.assertIn("NOWHERE", state["feed"]["lastError"])

        # Silent for more than a second: stale, the receiver's flags in view; it
        # recovers with the next sample, the signals as they were.
        self.assertFalse(state["feed"]["stale"])
        time.sleep(1.3)
        state = bench.wait_for(lambda s: s["feed"]["stale"], timeout=2)
        self.assertEqual({name: variables(state)[name] for name in ("nav", "gs", "distance")},
                         {"nav": 0, "gs": 0, "distance": -1})
        bench.send('{"heading": 200}')
        state = bench.wait_for(lambda s: not s["feed"]["stale"])
        self.assertEqual((variables(state)["heading"], variables(state)["nav"]), (200, 1))
        self.assertAlmostEqual(variables(state)["distance"], 6.05, delta=0.1)

    def test_json_lines_over_udp(self):
        bench = Bench("feed_udp", "udp:0")
        try:
            self.check_feed(bench)
        finally:
            bench.close()

    def test_json_lines_on_standard_input(self):
        bench = Bench("feed_stdin", "stdin")
        try:
            self.check_feed(bench)
            bench.send("x" * 70000, '{"heading": 201}')  # a line too long to keep, and the next one
            state = bench.wait_for(lambda s: s["variables"]["heading"] == 201)
            self.assertIn("longer than", state["feed"]["lastError"])
        finally:
            bench.close()


class Flood(unittest.TestCase):
    def test_ten_thousand_lines_a_second_are_thinned_to_the_frame_rate(self):
        for kind in ("udp:0", "stdin"):
            with self.subTest(kind=kind):
                self.check_flood(Bench("feed_flood_" + kind.split(":")[0], kind))

    def check_flood(self, bench):
        try:
            bench.send('{"heading": 0}')
            bench.wait_for(lambda s: s["variables"]["heading"] == 0)

            def flood(seconds, first):
                start, sent = time.time(), 0
                while time.time() - start < seconds:
                    due = int((time.time() - start) * 10000)
                    while sent < due:  # in datagrams of 10 lines
                        bench.send(*('{"heading": %d, "deviation": %d}' % ((first + sent + i) % 360, sent % 100)
                                     for i in range(10)))
                        sent += 10
                    time.sleep(0.001)
                return sent

            flood(1, 0)  # the buffers that a flood needs are there first
            before, serial = bench.resident_kib(), bench.state()["serial"]
            start = time.time()
            sent = flood(3, 1000)
            elapsed = time.time() - start
            state = bench.state()
            after = bench.resident_kib()
            published = (state["serial"] - serial) / elapsed
            self.assertGreater(sent, 25000)
            self.assertGreater(state["feed"]["received"], 20000)  # the kernel may drop a few datagrams
            self.assertEqual(state["feed"]["malformed"], 0)
            self.assertLessEqual(published, 64)
            self.assertGreater(published, 30)
            self.assertLess(after - before, 2048, "memory grew from %d KiB to %d KiB" % (before, after))
            self.assertGreater(state["feed"]["rate"], 5000)
        finally:
            bench.close()


class HeldControls(unittest.TestCase):
    def test_a_control_holds_its_variable_until_released(self):
        bench = Bench("feed_held", "udp:0")
        try:
            bench.send('{"heading": 50, "course": 60}')
            bench.wait_for(lambda s: s["variables"]["heading"] == 50)
            bench.frame({"variables": {"heading": 90}})
            bench.send('{"heading": 51, "course": 61}')
            state = bench.wait_for(lambda s: s["variables"]["course"] == 61)
            self.assertEqual((state["variables"]["heading"], state["held"]), (90, ["heading"]))
            bench.frame({"release": ["heading"]})
            bench.send('{"heading": 52}')
            state = bench.wait_for(lambda s: s["variables"]["heading"] == 52)
            self.assertEqual(state["held"], [])
        finally:
            bench.close()


# The heading slider moved to a value, with the event that moving (input) or letting
# go (change) gives.
SLIDE = """
const slider = document.getElementById("heading-range");
slider.value = arguments[1];
slider.dispatchEvent(new Event(arguments[0]));"""


class ThePage(unittest.TestCase):
    def test_the_source_line_shows_the_feed_its_silence_and_its_return(self):
        bench = Bench("feed_page", "udp:0")
        driver = start_chromium()
        try:
            driver.get(bench.address)
            line = lambda: driver.find_element("id", "source").text  # noqa: E731

            def wait_text(words, sending=False, timeout=10):
                deadline = time.time() + timeout
                while time.time() < deadline:
                    if all(word in line() for word in words):
                        return line()
                    if sending:
                        bench.send('{"heading": 77, "nav": 1}')
                    time.sleep(0.05)
                raise AssertionError("the source line never said %s: %r" % (words, line()))

            wait_text(["State from the feed", "JSON lines on UDP", "samples/s", "ms old"], sending=True)
            text = wait_text(["has sent nothing for", "flags show", "resumes by itself"], timeout=5)
            self.assertNotIn("State from", text)
            wait_text(["State from the feed", "samples/s"], sending=True)
            time.sleep(0.5)
            self.assertEqual(driver.execute_script("return window.hsi.lastInfo.variables.heading"), 77)

            # The heading slider dragged while the feed runs holds the heading; let go,
            # the feed has it again.
            driver.execute_script(SLIDE, "input", 10)
            wait_text(["the controls hold heading until released"], sending=True)
            self.assertEqual(driver.execute_script("return window.hsi.lastInfo.variables.heading"), 10)
            driver.execute_script(SLIDE, "change", 10)
            wait_text(["samples/s"], sending=True)
            bench.send('{"heading": 77}')
            bench.wait_for(lambda state: state["held"] == [] and state["variables"]["heading"] == 77)
        finally:
            driver.quit()
            bench.close()


class BadSources(unittest.TestCase):
    def test_a_bad_source_is_one_line(self):
        for source, expected in (("tcp:80", "give flightgear[:PORT], udp:[ADDRESS:]PORT or stdin"),
                                 ("udp:70000", "the port must be a whole number from 0 to 65535"),
                                 ("udp:nowhere:5000", "\"nowhere\" is not an IPv4 address"),
                                 ("flightgear:x", "the port must be")):
            with self.subTest(source=source):
                done = subprocess.run([HSIBENCH, "serve", "--port", "0", "--feed", source, GAU], capture_output=True,
                                      text=True, timeout=30)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
                self.assertIn(expected, done.stderr)


if __name__ == "__main__":
    unittest.main()

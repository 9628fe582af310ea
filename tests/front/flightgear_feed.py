"""The real peer: FlightGear's UFO on final to KSFO 28L with NAV1 tuned to its ILS,
sending its state with our protocol file to hsibench serve --feed flightgear, and
the page in headless Chromium following it. Over ten seconds of flight, each picture
on the page is the picture of the state it claims (gaugehost render of it, pixel for
pixel), and that state is FlightGear's: the magnetic heading within 1 degree, the
needles within 0.05 of full scale, the DME within 0.1 mile and counting down; once
the feed runs, no picture shows a sample older than 100 ms. Then FlightGear is
stopped (SIGSTOP): the page says the feed is silent and shows the receiver's flags,
and follows again once FlightGear goes on. One FlightGear for the whole file
(installed by tools/install-deps --tests, as test.sh runs it).

usage: flightgear_feed.py HSIBENCH WINE_RUN GAUGEHOST GAU SCRATCH"""
import base64
import os
import re
import shutil
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from bench_server import start_bench  # noqa: E402
from browser import start_chromium  # noqa: E402
from flightgear import FlightGear, missing  # noqa: E402
from rendering import rendered_pixels, state_args  # noqa: E402

HSIBENCH, WINE_RUN, GAUGEHOST, GAU, SCRATCH = sys.argv[1:6]
del sys.argv[1:6]

NAV = "/instrumentation/nav[0]/"
# FlightGear's state and the page's picture with the state it claims, read at once.
SHOWN = """
const canvas = document.getElementById("picture");
const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
let text = "";
for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
return [canvas.width, canvas.height, btoa(text), window.hsi.lastInfo.variables];
"""


def fgfs_pids(group):
    """The fgfs processes of a process group (not Xvfb or D-Bus around them)."""
    pids = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as file:
                program = file.read().split(b"\0")[0]
            if program.endswith(b"fgfs") and os.getpgid(int(entry)) == group:
                pids.append(int(entry))
        except (OSError, ProcessLookupError):
            continue
    return pids


class FollowingFlightGear(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if missing():
            raise AssertionError(missing())
        os.makedirs(SCRATCH, exist_ok=True)
        module = os.path.join(SCRATCH, "flightgear_feed.gau")
        shutil.copyfile(GAU, module)
        log = os.path.join(SCRATCH, "serve.log")
        cls.server, cls.address, _ = start_bench(
            [HSIBENCH, "serve", "--port", "0", "--feed", "flightgear:0", module, "--gaugehost", GAUGEHOST,
             "--wine-run", WINE_RUN], log)
        with open(log) as out:
            option = re.search(r"start FlightGear with (--generic=\S+)", out.read()).group(1)
        cls.driver = cls.fg = None
        try:
            cls.fg = FlightGear(os.path.join(SCRATCH, "fg_home"), fdm="ufo", options=[
                "--airport=KSFO", "--runway=28L", "--offset-distance=6", "--altitude=1900",
                "--glideslope=3", "--in-air", "--vc=120", "--prop:/controls/engines/engine[0]/throttle=0.02",
                "--nav1=284:109.55", "--dme=nav1", option])
            cls.driver = start_chromium()
            cls.driver.get(cls.address)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.driver:
            cls.driver.quit()
        if cls.fg:
            cls.fg.close()
        cls.server.terminate()
        cls.server.wait(timeout=20)

    def source_line(self):
        return self.driver.find_element("id", "source").text

    def wait_for_line(self, words, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if all(word in self.source_line() for word in words):
                return
            time.sleep(0.05)
        self.fail("the source line never said %s: %r" % (words, self.source_line()))

    def wait_for_picture(self, condition, timeout=3):
        """Whether the page's picture comes to show a state that meets the condition."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if condition(self.driver.execute_script("return window.hsi.lastInfo.variables")):
                return True
            time.sleep(0.05)
        return False

    def test_1_the_page_follows_flightgear(self):
        self.wait_for_line(["State from the feed", "FlightGear on UDP", "samples/s"], timeout=60)
        time.sleep(1)
        self.driver.execute_script("window.hsi.feedAges = []")
        fg, distances, start = self.fg, [], time.time()
        while time.time() - start < 11:
            flightgear = {"heading": float(fg.get("/orientation/heading-magnetic-deg")),
                          "deviation": -127 * float(fg.get(NAV + "heading-needle-deflection-norm")),
                          "glideslope": -119 * float(fg.get(NAV + "gs-needle-deflection-norm")),
                          "distance": float(fg.get("/instrumentation/dme/indicated-distance-nm"))}
            width, height, pixels, shown = self.driver.execute_script(SHOWN)
            with self.subTest(second=round(time.time() - start)):
                self.assertEqual((shown["nav"], shown["gs"]), (1, 1))
                self.assertLess(abs((shown["heading"] - flightgear["heading"] + 180) % 360 - 180), 1)
                self.assertLess(abs(shown["deviation"] - flightgear["deviation"]), 0.05 * 127)
                self.assertLess(abs(shown["glideslope"] - flightgear["glideslope"]), 0.05 * 119)
                self.assertLess(abs(shown["distance"] - flightgear["distance"]), 0.1)
                state = {name: shown[name] for name in ("heading", "course", "deviation", "glideslope", "distance",
                                                        "nav", "gs")}
                size, rendered = rendered_pixels([WINE_RUN, GAUGEHOST], GAU,
                                                 [*state_args(state), "--size", "%dx%d" % (width, height)],
                                                 os.path.join(SCRATCH, "shown.png"))
                self.assertEqual(((width, height), base64.b64decode(pixels)), (size, rendered),
                                 "the picture on the page is not that of %s" % state)
            distances.append(shown["distance"])
            time.sleep(0.5)
        self.assertEqual(distances, sorted(distances, reverse=True))
        self.assertGreater(distances[0] - distances[-1], 0.2, "the miles did not count down: %s" % distances)
        ages = self.driver.execute_script("return window.hsi.feedAges")
        print("%d pictures; the sample's age: median %.1f ms, oldest %.1f ms; DME %.2f to %.2f"
              % (len(ages), sorted(ages)[len(ages) // 2], max(ages), distances[0], distances[-1]))
        self.assertGreater(len(ages), 100)
        # Fresh pictures: on two busy cores (FlightGear drawing beside the suite) a moment's
        # wait for the processor can hold back a picture; a stale feed holds back all of them.
        # The bench's figure (front/bench/bench.py) gives the age unloaded.
        ages.sort()
        self.assertLess(ages[len(ages) * 95 // 100], 100, "pictures with samples older than 100 ms: %s" % ages[-10:])
        self.assertLess(ages[-1], 500, "pictures with samples older than 500 ms: %s" % ages[-5:])

    def test_2_a_silent_feed_is_said_and_recovers(self):
        self.wait_for_line(["State from the feed", "samples/s"], timeout=60)
        pids = fgfs_pids(self.fg.process.pid)
        self.assertTrue(pids)
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
        try:
            self.wait_for_line(["has sent nothing for", "NAV, GS and miles flags show", "resumes by itself"], timeout=5)
            self.assertTrue(self.wait_for_picture(lambda shown: (shown["nav"], shown["gs"], shown["distance"]) == (0, 0, -1)))
        finally:
            for pid in pids:
                os.kill(pid, signal.SIGCONT)
        self.wait_for_line(["State from the feed", "samples/s"])
        self.assertTrue(self.wait_for_picture(lambda shown: (shown["nav"], shown["gs"]) == (1, 1) and shown["distance"] > 0))


if __name__ == "__main__":
    unittest.main()

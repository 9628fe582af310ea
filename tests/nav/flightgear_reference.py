"""The navigation model against a real flight simulator's radios: FlightGear's NAV1
and DME, tuned to KSFO's ILS 28R (IGWQ, 111.70) and then to the SFO VOR (115.80), with
the aircraft placed at a table of positions around each. FlightGear reads the same
navaid file as `hsibench nav` (its own Navaids/nav.dat.gz). At every position the
deviations agree within 0.05 of full scale, the flags are the same and the DME within
0.1 mile, except where FlightGear's model and a real receiver differ: there the model
follows the receiver, and the test asserts the difference (README, "Where FlightGear
differs").

FlightGear's needles read positive for "fly right" and "fly up"; the instrument's
units are the other way round (positive deviation puts the bar left, positive
glideslope the pointer down), so FlightGear's normalised deflection is minus the
model's units over full scale.

usage: flightgear_reference.py HSIBENCH SCRATCH"""
import concurrent.futures
import json
import math
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from flightgear import FlightGear, missing  # noqa: E402
from run_program import run_program  # noqa: E402
from scratch import fresh_folder  # noqa: E402

HSIBENCH, SCRATCH = sys.argv[1:3]
del sys.argv[1:3]

EARTH_NM = 3440.065
LOCALIZER = (37.629539, -122.395311)  # IGWQ, course 297.903 true
COURSE_TRUE = 297.903
GLIDESLOPE = (37.613956, -122.361114, -4)  # 3 degrees
VOR = (37.619472, -122.373889)  # SFO, variation 17 E

NAV = "/instrumentation/nav/"
READINGS = {"deflection": NAV + "heading-needle-deflection-norm", "gsDeflection": NAV + "gs-needle-deflection-norm",
            "inRange": NAV + "in-range", "gsInRange": NAV + "gs-in-range",
            "quality": NAV + "signal-quality-norm",
            "dme": "/instrumentation/dme/indicated-distance-nm", "dmeInRange": "/instrumentation/dme/in-range"}


def destination(start, bearing, miles):
    """The point `miles` from `start` on `bearing` (true) on a sphere: only a way to
    place the aircraft, whose position both sides are then given exactly."""
    lat, lon = math.radians(start[0]), math.radians(start[1])
    b, d = math.radians(bearing), miles / EARTH_NM
    lat2 = math.asin(math.sin(lat) * math.cos(d) + math.cos(lat) * math.sin(d) * math.cos(b))
    lon2 = lon + math.atan2(math.sin(b) * math.sin(d) * math.cos(lat), math.cos(d) - math.sin(lat) * math.sin(lat2))
    return math.degrees(lat2), math.degrees(lon2)


def approach(miles, degrees_left, glideslope_deg):
    """A point `miles` from the localiser on the approach, `degrees_left` of the centre
    line as the pilot sees it (heading 298 true, left is to the south-west), at the
    height that stands `glideslope_deg` above the glideslope antenna's horizon."""
    lat, lon = destination(LOCALIZER, COURSE_TRUE + 180 + degrees_left, miles)
    to_antenna = math.hypot((lat - GLIDESLOPE[0]) * 60,
                            (lon - GLIDESLOPE[1]) * 60 * math.cos(math.radians(lat))) * 6076.1
    return lat, lon, GLIDESLOPE[2] + to_antenna * math.tan(math.radians(glideslope_deg)) + to_antenna ** 2 / 41.8e6


def behind(miles, degrees_north, altitude):
    lat, lon = destination(LOCALIZER, COURSE_TRUE + degrees_north, miles)
    return lat, lon, altitude


def around_vor(bearing_true, miles, altitude):
    lat, lon = destination(VOR, bearing_true, miles)
    return lat, lon, altitude


# (what, navaid, position, course). `differs` names the difference to assert instead.
ILS = [
    ("5 nm out, on the centre line and the glideslope", approach(5, 0, 3.0), None),
    ("5 nm out, 0.6 degrees left, 0.3 above", approach(5, 0.6, 3.3), None),
    ("5 nm out, 0.6 degrees right, 0.3 below", approach(5, -0.6, 2.7), None),
    ("8 nm out, 1.2 degrees right, 0.6 below", approach(8, -1.2, 2.4), None),
    ("3 nm out, 0.4 degrees left, 0.5 above", approach(3, 0.4, 3.5), None),
    ("5 nm out, 3 degrees left: full scale both ways", approach(5, 3, 1.8), None),
    ("15 nm out: the localiser only, past the glideslope", approach(15, 0.3, 3.2), None),
    ("3 nm behind the antenna, 1 degree north: the back course", behind(3, 1, 1500), "glideslope behind"),
    ("3 nm behind the antenna, 1 degree south", behind(3, -1, 1500), "glideslope behind"),
    ("5 nm out, 20 degrees left: off the glideslope's sector", approach(5, 20, 4.0), "glideslope off its sector"),
    ("5 nm out, 20 degrees right", approach(5, -20, 4.0), "glideslope off its sector"),
    ("60 nm out at 20000 ft: out of range", (*destination(LOCALIZER, COURSE_TRUE + 180, 60), 20000), None),
]
VORS = [
    ("10 nm on the 013 radial, course 020 outbound", around_vor(30, 10, 5000), 20, None),
    ("10 nm on the 027 radial, course 020 outbound", around_vor(44, 10, 5000), 20, None),
    ("10 nm on the 183 radial, course 020 inbound", around_vor(200, 10, 5000), 20, None),
    ("10 nm on the 193 radial, course 020 inbound", around_vor(210, 10, 5000), 20, None),
    ("10 nm on the 013 radial, course 200 inbound", around_vor(30, 10, 5000), 200, None),
    ("10 nm on the 083 radial, course 020: full scale", around_vor(100, 10, 5000), 20, None),
    ("35 nm on the 013 radial", around_vor(30, 35, 9000), 20, None),
    ("over the station at 10000 ft", around_vor(30, 0.3, 10000), 20, "cone of confusion"),
    ("45 nm out at 20000 ft: past the published 40", around_vor(30, 45, 20000), 20, "published range"),
    ("130 nm out at 20000 ft: out of range", around_vor(30, 130, 20000), 20, None),
]


def model(navaid, position, course):
    code, out, err = run_program([HSIBENCH, "nav", "--navaid", navaid, "--at", "%.8f,%.8f,%.2f" % position,
                                  "--course", str(course), "--json"])
    if code != 0:
        raise AssertionError("hsibench nav failed: " + err)
    return json.loads(out)


class FlightGearReference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if missing():
            raise AssertionError(missing())
        scratch = fresh_folder(SCRATCH, "flightgear_reference")
        # The model's answers are worked out while FlightGear starts.
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            ils = pool.map(lambda row: model("IGWQ", row[1], 281), ILS)
            vor = pool.map(lambda row: model("SFO", row[1], row[2]), VORS)
            started = time.monotonic()
            cls.flightgear = FlightGear(os.path.join(scratch, "home"), [
                "--airport=KSFO", "--runway=28R", "--nav1=281:111.70", "--prop:/sim/speed-up=10",
                # The radios' power, which the ufo's missing electrical system would give.
                "--prop:/systems/electrical/outputs/nav[0]=28", "--prop:/systems/electrical/outputs/dme=28"])
            cls.startup = time.monotonic() - started
            cls.ils, cls.vor = list(ils), list(vor)

    @classmethod
    def tearDownClass(cls):
        cls.flightgear.close()

    def read_settled(self, position, course):
        """FlightGear's readings at a position, once they have settled: its needles
        follow a signal quality that it smooths over a second or two, and its DME reads
        anew about once a second of simulated time (which runs ten times as fast
        here). A reading that moves by under 0.002 between polls lies within about
        0.01 of where it settles."""
        fg = self.flightgear
        fg.set("/instrumentation/nav/radials/selected-deg", course)
        fg.set("/orientation/heading-deg", course)
        for path, value in zip(("latitude-deg", "longitude-deg", "altitude-ft"), position):
            fg.set("/position/" + path, "%.8f" % value)
        start, previous = time.monotonic(), None
        dme_before = (fg.get(READINGS["dme"]), fg.get(READINGS["dmeInRange"]))
        while True:
            time.sleep(0.2)
            now = {name: fg.get(path) for name, path in READINGS.items()}
            waited = time.monotonic() - start
            # The DME keeps its last reading until its next one, which can take a second.
            dme_read = (now["dme"], now["dmeInRange"]) != dme_before or waited > 2.5
            if previous is not None and waited > 0.6 and dme_read and all(
                    now[name] == previous[name] if now[name] in ("true", "false")
                    else abs(float(now[name]) - float(previous[name])) < 2e-3 for name in now):
                break
            if waited > 20:
                raise AssertionError("FlightGear's readings did not settle: %s" % now)
            previous = now
        return {"deflection": float(now["deflection"]), "gsDeflection": float(now["gsDeflection"]),
                "inRange": now["inRange"] == "true", "gsInRange": now["gsInRange"] == "true",
                "dme": float(now["dme"]), "dmeInRange": now["dmeInRange"] == "true"}

    def check_agreement(self, what, fg, shown, glideslope):
        variables, pilot = shown["variables"], shown["pilot"]
        self.assertEqual(fg["inRange"], pilot["navReceived"], what)
        if pilot["navReceived"]:
            self.assertAlmostEqual(fg["deflection"], -variables["deviation"] / 127, delta=0.05, msg=what)
        if glideslope:
            self.assertEqual(fg["gsInRange"], pilot["glideslopeReceived"], what)
            if pilot["glideslopeReceived"]:
                self.assertAlmostEqual(fg["gsDeflection"], -variables["glideslope"] / 119, delta=0.05, msg=what)
        self.assertEqual(fg["dmeInRange"], pilot["dmeReceived"], what)
        if pilot["dmeReceived"]:
            self.assertAlmostEqual(fg["dme"], pilot["miles"], delta=0.1, msg=what)

    def test_the_ils_and_the_vor(self):
        fg = self.flightgear
        print("FlightGear ready in %.1f s" % self.startup)
        started = time.monotonic()
        for station, frequency, rows, answers in (("ILS", "111.70", [(w, p, 281, d) for w, p, d in ILS], self.ils),
                                                  ("VOR", "115.80", VORS, self.vor)):
            fg.set("/instrumentation/nav/frequencies/selected-mhz", frequency)
            for (what, position, course, differs), shown in zip(rows, answers):
                what = "%s, %s" % (station, what)
                with self.subTest(what):
                    placed = time.monotonic()
                    reading = self.read_settled(position, course)
                    reading["settledIn"] = round(time.monotonic() - placed, 1)
                    print("%-70s FlightGear %s | model deviation %.1f glideslope %.1f nav %d gs %d miles %s"
                          % (what, reading, shown["variables"]["deviation"], shown["variables"]["glideslope"],
                             shown["variables"]["nav"], shown["variables"]["gs"], shown["pilot"]["miles"]))
                    self.check_row(what, differs, reading, shown, station == "ILS")
        print("%d positions read in %.1f s" % (len(ILS) + len(VORS), time.monotonic() - started))

    def check_row(self, what, differs, fg, shown, glideslope):
        pilot, variables = shown["pilot"], shown["variables"]
        if differs is None:
            self.check_agreement(what, fg, shown, glideslope)
        elif differs == "glideslope behind":
            # FlightGear keeps the glideslope in range all round its antenna; a real one
            # radiates forward, within 8 degrees of the course, so the flag shows.
            self.assertTrue(fg["gsInRange"], what)
            self.assertFalse(pilot["glideslopeReceived"], what)
            self.assertEqual(variables["glideslope"], 0, what)
            self.check_agreement(what, fg, shown, False)  # the localiser and the DME agree
        elif differs == "glideslope off its sector":
            # The same 20 degrees off the course, where the localiser agrees at full scale.
            self.assertTrue(fg["gsInRange"], what)
            self.assertFalse(pilot["glideslopeReceived"], what)
            self.check_agreement(what, fg, shown, False)
        elif differs == "cone of confusion":
            # Over the station a real receiver loses the signal (its flag shows);
            # FlightGear keeps it in range.
            self.assertTrue(fg["inRange"], what)
            self.assertFalse(pilot["navReceived"], what)
            self.assertEqual(variables["deviation"], 0, what)
            self.assertAlmostEqual(fg["dme"], pilot["miles"], delta=0.1, msg=what)
        elif differs == "published range":
            # FlightGear stretches a station's published range with height; the model
            # keeps to it.
            self.assertTrue(fg["inRange"], what)
            self.assertFalse(pilot["navReceived"] or pilot["dmeReceived"], what)
            self.assertEqual(variables["distance"], -1, what)
        else:
            self.fail("no such difference: " + differs)


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""hsibench nav as a user runs it. Pictures that mean the right thing: positions around the test stations
(tests/nav/fixtures) go through `hsibench nav`, its variables through `gaugehost
render`, and the picture is measured: where the deviation bar lies against the
course pointer's axis, and the glideslope pointer against the centre. An aircraft
left of its course sees the bar right of the pointer's axis; above the glideslope,
the pointer below the centre. Bad input: one line, exit 1.

usage: nav_cli.py HSIBENCH WINE_RUN GAUGEHOST GAU FIXTURES SCRATCH"""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from rendering import rendered_pixels, state_args  # noqa: E402
from run_program import run_program  # noqa: E402
from scratch import fresh_folder  # noqa: E402

HSIBENCH, WINE_RUN, GAUGEHOST, GAU, FIXTURES, SCRATCH = sys.argv[1:7]
del sys.argv[1:7]
NAVDATA = os.path.join(FIXTURES, "Navaids", "nav.dat")
WIDTH = 292
CENTRE = (146, 196)  # the face centre, about which the pointer and the bar turn
POINTER_RING_ROWS = [*range(112, 138), *range(256, 281)]  # the pointer shows between radii 57 and 85
DISC_ROWS = [*range(141, 179), *range(214, 252)]  # inside the bar's disc, above and below the centre ring
STATE = ("heading", "course", "deviation", "glideslope", "distance", "nav", "gs")


def bright(pixels, x, y):
    at = 3 * (y * WIDTH + x)
    return min(pixels[at:at + 3]) > 200


def middle_of_most(counts):
    """The mean position of the lines whose count comes near the largest: a drawn
    line's middle, the anti-aliased edges weighing less."""
    most = max(counts.values())
    chosen = [position for position, count in counts.items() if count >= 0.6 * most]
    return sum(chosen) / len(chosen)


def pointer_axis(pixels):
    """The column of the course pointer's shaft (the pointer upright or pointing down)."""
    return middle_of_most({x: sum(bright(pixels, x, y) for y in POINTER_RING_ROWS) for x in range(116, 177)})


def bar_column(pixels):
    return middle_of_most({x: sum(bright(pixels, x, y) for y in DISC_ROWS) for x in range(89, 204)})


def glideslope_row(pixels):
    return middle_of_most({y: sum(bright(pixels, x, y) for x in range(100, 193)) for y in range(141, 252)})


class Pictures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = fresh_folder(SCRATCH, "pictures")

    def picture(self, name, navaid, at, heading, course):
        code, out, err = run_program([HSIBENCH, "nav", "--navdata", NAVDATA, "--navaid", navaid,
                                      "--at", at, "--heading", str(heading), "--course", str(course), "--json"])
        self.assertEqual((code, err), (0, ""), name)
        shown = json.loads(out)
        state = {key: shown["variables"][key] for key in STATE}
        _, pixels = rendered_pixels([WINE_RUN, GAUGEHOST], GAU, state_args(state),
                                    os.path.join(self.folder, name + ".png"), "RGB")
        return shown, pixels

    def test_the_bar_lies_on_the_side_of_the_course_line(self):
        # (picture, navaid, position, heading, course, the course line's side on the picture)
        cases = [
            ("ils_left", "ITST", "0.001,-0.03,1145", 80, 80, "right"),
            ("ils_right", "ITST", "-0.001,-0.03,911", 80, 80, "left"),
            # Inbound on the back course, heading west with the front course set: north of
            # the centre line is the pilot's right, so the course line lies to the left.
            ("back_course_inbound", "ITST", "0.001,0.12,1500", 260, 80, "left"),
            ("vor_inbound_left", "NUL", "-0.02,0.2,5000", 260, 260, "right"),
            ("vor_outbound_right", "NUL", "-0.02,0.2,5000", 80, 80, "left"),
        ]
        for name, navaid, at, heading, course, side in cases:
            with self.subTest(name):
                shown, pixels = self.picture(name, navaid, at, heading, course)
                axis, bar = pointer_axis(pixels), bar_column(pixels)
                print("%-20s deviation %7.1f: pointer axis at x %.1f, bar at x %.1f" %
                      (name, shown["variables"]["deviation"], axis, bar))
                self.assertAlmostEqual(axis, CENTRE[0], delta=1)
                if side == "right":
                    self.assertGreater(bar, axis + 5)
                else:
                    self.assertLess(bar, axis - 5)

    def test_the_pointer_lies_on_the_side_opposite_the_glideslope(self):
        cases = [("above", "0.001,-0.03,1145", "below"), ("below", "-0.001,-0.03,911", "above"),
                 ("on", "0,-0.06,1615", "centre")]
        for name, at, side in cases:
            with self.subTest(name):
                shown, pixels = self.picture("glideslope_" + name, "ITST", at, 80, 80)
                row = glideslope_row(pixels)
                print("%-8s %+.3f degrees from the glideslope: the pointer's middle on row %.1f" %
                      (name, shown["geometry"]["aboveGlideslopeDeg"], row))
                self.assertEqual(shown["variables"]["gs"], 1)
                if side == "below":
                    self.assertGreater(row, CENTRE[1] + 5)
                elif side == "above":
                    self.assertLess(row, CENTRE[1] - 5)
                else:
                    self.assertAlmostEqual(row, CENTRE[1], delta=1.5)


class BadInput(unittest.TestCase):
    def test_one_line_and_exit_1(self):
        missing = os.path.join(SCRATCH, "no-such-nav.dat")
        cases = [
            (["--navaid", "ITST", "--at", "0,0"], "--at 0,0: give LAT,LON,ALT_FT"),
            (["--navaid", "ITST", "--at", "0,0,x"], "--at 0,0,x: give LAT,LON,ALT_FT"),
            (["--navaid", "ITST", "--at", "91,0,1000"], "--at 91,0,1000: latitude -90 to 90, longitude -180 to 180"),
            (["--navaid", "ITST", "--at", "0,0,1000", "--course", "nan"], "--course nan: give degrees"),
            (["--navaid", "ITST", "--at", "0,0,1000", "--heading", "inf"], "--heading inf: give degrees"),
            (["--navaid", "QQQ", "--at", "0,0,1000"], "no VOR or localiser named 'QQQ'"),
            (["--navaid", "DUP", "--at", "0,0,1000"], "'DUP' is ambiguous between 2 stations"),
            (["--navaid", "ITST", "--at", "0,0,1000", "--navdata", missing], missing + ": cannot read"),
            (["--navaid", "ITST", "--at", "0,0,1000", "--navdata", GAU], GAU + ":1: not a navaid file"),
        ]
        for args, start in cases:
            with self.subTest(args=args):
                if "--navdata" not in args:
                    args = args + ["--navdata", NAVDATA]
                code, out, err = run_program([HSIBENCH, "nav", *args])
                self.assertEqual((code, out), (1, ""), err)
                self.assertTrue(err.startswith("hsibench: " + start), err)
                self.assertEqual(err.count("\n"), 1, err)

    def test_json_document(self):
        code, out, err = run_program([HSIBENCH, "nav", "--navdata", NAVDATA, "--navaid", "109.50",
                                      "--at", "0,-0.06,1615", "--json"])
        self.assertEqual((code, err), (0, ""))
        shown = json.loads(out)
        self.assertEqual((shown["format"], shown["version"]), ("hsibench-nav", 1))
        self.assertEqual((shown["navaid"]["ident"], shown["navaid"]["widthFrom"]), ("ITST", "threshold"))
        self.assertEqual(shown["variables"]["course"], 80)  # the localiser's course, magnetic
        self.assertEqual(shown["variables"]["heading"], 80)
        self.assertEqual((shown["variables"]["nav"], shown["variables"]["gs"]), (1, 1))
        self.assertAlmostEqual(shown["pilot"]["glideslopeDots"], shown["variables"]["glideslope"] / 59.75, places=6)


if __name__ == "__main__":
    unittest.main(verbosity=2)

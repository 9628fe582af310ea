"""hsibench fly with recorded tracks, as a user runs it: a GPX and a CSV track flown
to WebP with a navaid of a small navaid file of our own tuned, their first and last
frames equal to renders of the states that `hsibench nav` gives for the first and
last points (the GPX's heading the track's direction, made magnetic); damaged tracks
and wrong track options refused in one line, exit 1 and no file; and, where
FlightGear's navaid file is installed, the shipped tracks flown whole, ending
established on course, and flown on the live bench's page, which names the navaid.

usage: tracks_cli.py HSIBENCH WINE_RUN GAUGEHOST GAU SCENARIOS FIXTURES SCRATCH"""
import concurrent.futures
import http.client
import json
import os
import shutil
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from bench_server import start_bench  # noqa: E402
from rendering import rendered_pixels, state_args, timeline  # noqa: E402
from run_program import run_program  # noqa: E402
from scratch import fresh_folder  # noqa: E402

HSIBENCH, WINE_RUN, GAUGEHOST, GAU, SCENARIOS, FIXTURES, SCRATCH = sys.argv[1:8]
del sys.argv[1:8]
HOST = ["--gaugehost", GAUGEHOST, "--wine-run", WINE_RUN]
NAVDATA = os.path.join(FIXTURES, "tracks_nav.dat")
GPX = os.path.join(FIXTURES, "north.gpx")
CSV = os.path.join(FIXTURES, "radial.csv")
INSTALLED = "/usr/share/games/flightgear/Navaids/nav.dat.gz"
FOOT = 0.3048


def fly(track, out, *options):
    return run_program([HSIBENCH, "fly", track, GAU, "-o", out, *HOST, *options], timeout=180)


def model_state(navaid, point, heading, course, navdata=None):
    """The instrument's variables that hsibench nav gives at (lat, lon, feet)."""
    command = [HSIBENCH, "nav", "--navaid", navaid, "--at", "%r,%r,%r" % point, "--heading", repr(heading),
               "--course", repr(course), "--json"] + (["--navdata", navdata] if navdata else [])
    code, out, err = run_program(command)
    assert code == 0, err
    return json.loads(out)["variables"]


def render(state, folder, name):
    out = os.path.join(folder, name + ".png")
    return rendered_pixels([WINE_RUN, GAUGEHOST], GAU, state_args(state), out, "RGB")[1]


def with_recorded_course(folder):
    """north.gpx with a heading recorded at its first point, as a track point extension
    in a namespace of its own: 10 degrees true."""
    with open(GPX) as file:
        text = file.read()
    text = text.replace('xmlns="http://www.topografix.com/GPX/1/1"',
                        'xmlns="http://www.topografix.com/GPX/1/1" xmlns:tpx="urn:example:tpx"')
    text = text.replace("<time>2024-05-01T10:00:00Z</time>", "<time>2024-05-01T10:00:00Z</time><extensions>"
                        "<tpx:TrackPointExtension><tpx:course>10</tpx:course></tpx:TrackPointExtension></extensions>")
    path = os.path.join(folder, "recorded.gpx")
    with open(path, "w") as file:
        file.write(text)
    return path


class FlownTracks(unittest.TestCase):
    """Each case: the track, its options, the navaid and course, its seconds, and the
    first and last points with the magnetic heading there."""
    GPX_FIRST, GPX_LAST = (47.0, 8.203, 914.4 / FOOT), (47.002, 8.203, 900.8 / FOOT)
    CASES = {
        # Due north: the track's direction is 0 true, 358 magnetic with the station's
        # variation (2 east, from the nearest VOR).
        "gpx": (GPX, ["--navaid", "LSZX 36", "--course", "358"], "LSZX 36", 358, 4,
                (GPX_FIRST, 358.0), (GPX_LAST, 358.0)),
        # 10 true recorded at the first point, then the track's direction; 3 east.
        "gpx-recorded": (None, ["--navaid", "LSZX 36", "--course", "358", "--variation", "3"], "LSZX 36", 358, 4,
                         (GPX_FIRST, 7.0), (GPX_LAST, 357.0)),
        # Magnetic headings as recorded.
        "csv": (CSV, ["--navaid", "TST", "--course", "270"], "TST", 270, 3,
                ((47.06, 8.1, 5000.0), 250.0), ((47.0594, 8.097, 4970.0), 257.0)),
    }

    @classmethod
    def setUpClass(cls):
        run_program([WINE_RUN, GAUGEHOST, "--help"])  # the Wine prefix exists first
        cls.folder = fresh_folder(SCRATCH, "flown")
        recorded = with_recorded_course(cls.folder)

        def flown(name):
            track, options, navaid, course, _, first, last = cls.CASES[name]
            out = os.path.join(cls.folder, name + ".webp")
            result = fly(track or recorded, out, "--navdata", NAVDATA, *options)
            renders = [render(model_state(navaid, point, heading, course, NAVDATA), cls.folder,
                              "%s-%d" % (name, end)) for end, (point, heading) in enumerate((first, last))]
            return name, (result, out, renders)

        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            cls.results = dict(pool.map(flown, cls.CASES))

    def test_tracks_fly_for_their_length_and_end_on_the_models_states(self):
        for name, ((code, out, err), path, (first, last)) in self.results.items():
            with self.subTest(name):
                seconds = self.CASES[name][4]
                self.assertEqual((code, err), (0, ""))
                self.assertIn("wrote %s (%d frames, 292 x 342, %.2f s" % (path, seconds * 30 + 1, seconds + 1 / 30),
                              out)
                frames = timeline(path)
                self.assertEqual(frames[-1][0] + frames[-1][1], round((seconds * 30 + 1) * 1000 / 30))
                self.assertTrue(frames[0][2] == first, "the first frame is not the first point's state")
                self.assertTrue(frames[-1][2] == last, "the last frame is not the last point's state")
                self.assertNotEqual(first, last)


class DamagedTracks(unittest.TestCase):
    def check_refused(self, name, text, options, expected):
        folder = fresh_folder(SCRATCH, "damaged")
        track = os.path.join(folder, name)
        with open(track, "w") as file:
            file.write(text)
        code, _, err = fly(track, os.path.join(folder, "out.webp"), "--navdata", NAVDATA, *options)
        self.assertEqual((code, len(err.splitlines())), (1, 1), err)
        self.assertIn(expected, err)
        self.assertTrue(err.startswith("hsibench: "), err)
        self.assertEqual(os.listdir(folder), [name])

    def test_damaged_gpx_tracks(self):
        with open(GPX) as file:
            good = file.read()
        second, third = "2024-05-01T10:00:01Z", "2024-05-01T10:00:02Z"
        cases = [
            (good.replace("<time>%s</time>" % second, ""), "track point 2 (line 7): no <time>"),
            (good.replace(third, "2024-05-01T09:59:59Z"), "track point 3 (line 8): its time must be later"),
            (good.replace(third, second), "track point 3 (line 8): its time must be later"),
            (good.replace(second, "yesterday"), 'track point 2 (line 7): <time> "yesterday" is not a date'),
            (good.replace(second, "2024-02-30T10:00:01Z"), "track point 2 (line 7): <time>"),
            (good.replace('lat="47.0010"', 'lat="47.0O10"'), 'track point 3 (line 8): "lat" and "lon" must be'),
            (good.replace('lat="47.0010"', 'lat="91"'), "track point 3 (line 8): the latitude must be"),
            (good.replace("<ele>907.6</ele>", "<ele>high</ele>"), "<ele> must be a number of metres"),
            (good.replace("<ele>907.6</ele>", ""), "track point 3 (line 8): no <ele>"),
            (good[:good.index("</trkseg>")], "north.gpx: not XML ("),
            ("a,b,c\n", "north.gpx: not XML ("),
            ('<?xml version="1.0"?><kml><trk/></kml>', "not a GPX file (its root is <kml>"),
            ('<gpx version="1.1"><trk><trkseg></trkseg></trk></gpx>', "north.gpx: no track points"),
        ]
        for text, expected in cases:
            with self.subTest(expected=expected):
                self.check_refused("north.gpx", text, ["--navaid", "LSZX 36", "--course", "358"], expected)

    def test_damaged_csv_tracks(self):
        header = "time,latitude,longitude,altitude_ft,heading\n"
        cases = [
            (header + "0,47.06,8.1,5000,250\n1,47.05,8.1,high,250\n", 'line 3: the altitude "high" is not a number'),
            (header + "0,47.06,8.1,5000,250\n1,47.05,8.1,5000\n", "line 3: 4 fields where there must be 5"),
            (header + "5,47.06,8.1,5000,250\n4,47.05,8.1,5000,250\n", "line 3: its time must be later"),
            ("0,47.06,8.1,5000,250\nsoon,47.05,8.1,5000,250\n", 'line 2: the time "soon" must be seconds'),
            ("0,47.06,8.1,5000,361\n", "line 1: the heading must be a number of degrees from 0 to 360"),
            ("0,47.06,8.1,5000,nan\n", "line 1: the heading must be"),
            ("time,lat,lon,alt,hdg\n0,47.06,8.1,5000,250\n", 'line 1: the time "time" must be seconds'),
            (header, "radial.csv: no points"),
        ]
        for text, expected in cases:
            with self.subTest(expected=expected):
                self.check_refused("radial.csv", text, ["--navaid", "TST", "--course", "270"], expected)

    def test_track_options_and_names(self):
        with open(CSV) as file:
            good = file.read()
        cases = [
            ("radial.csv", ["--navaid", "TST"], "flown with both --navaid and --course"),
            ("radial.csv", ["--course", "270"], "flown with both --navaid and --course"),
            ("radial.csv", [], "a recorded track is flown with --navaid and --course"),
            ("radial.csv", ["--navaid", "NOPE", "--course", "270"], "NOPE"),
            ("radial.csv", ["--navaid", "TST", "--course", "400"], "--course"),
            ("radial.txt", ["--navaid", "TST", "--course", "270"], "go with a recorded track (.gpx, .csv)"),
        ]
        for name, options, expected in cases:
            with self.subTest(expected=expected):
                self.check_refused(name, good, options, expected)

    def test_scenarios_that_name_a_track(self):
        folder = fresh_folder(SCRATCH, "scenario")
        shutil.copy(CSV, folder)
        good = {"frameRate": 2, "width": 146, "height": 171, "track": "radial.csv", "navaid": "TST", "course": 270}

        def but(**changes):
            scenario = dict(good, **changes)
            return {key: value for key, value in scenario.items() if value is not None}

        cases = [
            (but(keyframes=[{"time": 0}]), '"keyframes" or a "track", not both'),
            (but(course=None), '"course" must be the selected course'),
            (but(navaid=7), '"navaid" must name the navaid'),
            (but(variation=200), '"variation" must be degrees east'),
            (but(track="missing.csv"), "missing.csv: no such file"),
            (but(track="s.json"), "s.json: a recorded track must be a .gpx or a .csv file"),
            (but(navaid="NOPE"), "s.json: "),
            ({"frameRate": 2, "width": 20, "height": 20, "keyframes": [{"time": 0}], "course": 270},
             '"course" goes with a recorded "track"'),
        ]
        for scenario, expected in cases:
            with self.subTest(expected=expected):
                path = os.path.join(folder, "s.json")
                with open(path, "w") as file:
                    json.dump(scenario, file)
                out = os.path.join(folder, "s.webp")
                code, _, err = fly(path, out, "--navdata", NAVDATA)
                self.assertEqual((code, len(err.splitlines())), (1, 1), err)
                self.assertIn(expected, err)
                self.assertFalse(os.path.exists(out))
        with open(os.path.join(folder, "s.json"), "w") as file:
            json.dump(good, file)
        code, out, err = fly(os.path.join(folder, "s.json"), os.path.join(folder, "s.webp"), "--navdata", NAVDATA)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("(7 frames, 146 x 171, 3.50 s", out)


def shipped_tracks():
    """name -> (scenario, its track's points as (seconds, lat, lon, feet))."""
    tracks = {}
    for name in sorted(os.listdir(SCENARIOS)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(SCENARIOS, name)) as file:
            scenario = json.load(file)
        if "track" in scenario:
            tracks[name[:-5]] = scenario
    return tracks


def last_point(scenario):
    path = os.path.join(SCENARIOS, scenario["track"])
    if path.endswith(".csv"):
        with open(path) as file:
            row = file.read().split()[-1].split(",")
        return float(row[1]), float(row[2]), float(row[3])
    import xml.etree.ElementTree as tree
    point = tree.parse(path).getroot().findall(".//{*}trkpt")[-1]
    return float(point.get("lat")), float(point.get("lon")), float(point.find("{*}ele").text) / FOOT


@unittest.skipUnless(os.path.exists(INSTALLED), "FlightGear's navaid file is not installed")
class ShippedTracks(unittest.TestCase):
    def test_the_shipped_tracks_fly_whole_and_end_established(self):
        tracks = shipped_tracks()
        self.assertEqual(sorted(tracks), ["ils_ksfo_28l", "vor_oak_090"])
        folder = fresh_folder(SCRATCH, "shipped")

        def flown(name):
            # The whole track at two frames a second: the same path, fewer frames to draw.
            scenario = dict(tracks[name], frameRate=2, track=os.path.join(SCENARIOS, tracks[name]["track"]))
            path = os.path.join(folder, name + ".json")
            with open(path, "w") as file:
                json.dump(scenario, file)
            return fly(path, os.path.join(folder, name + ".webp"))

        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            results = dict(zip(tracks, pool.map(flown, tracks)))
        for name, scenario in tracks.items():
            with self.subTest(name):
                code, _, err = results[name]
                self.assertEqual((code, err), (0, ""))
                frames = timeline(os.path.join(folder, name + ".webp"))
                self.assertGreater(len(frames), 100)
                self.assertGreater(frames[-1][0] + frames[-1][1], 200 * 1000)
                # Where the track ends the bar (and on the ILS the glideslope pointer) is centred.
                end = model_state(scenario["navaid"], last_point(scenario), scenario["course"], scenario["course"])
                self.assertEqual((end["nav"], end["gs"]), (1, 1 if "ils" in name else 0))
                self.assertLess(abs(end["deviation"]), 3)
                if "ils" in name:
                    self.assertLess(abs(end["glideslope"]), 3)

    def test_the_page_flies_a_shipped_track(self):
        folder = fresh_folder(SCRATCH, "page")
        server, _, port = start_bench([HSIBENCH, "serve", "--port", "0", GAU, *HOST],
                                      os.path.join(folder, "serve.log"))
        try:
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            connection.request("GET", "/api/describe")
            offered = {s["name"]: s for s in json.loads(connection.getresponse().read())["scenarios"]}
            self.assertEqual(offered["ils_ksfo_28l"]["duration"], 300)
            scenario = shipped_tracks()["ils_ksfo_28l"]
            connection.request("POST", "/api/frame", json.dumps({"scenario": "ils_ksfo_28l", "time": 300}),
                               {"Content-Type": "application/json"})
            response = connection.getresponse()
            self.assertEqual(response.status, 200)
            body = response.read()
            info = json.loads(body[4:4 + struct.unpack("<I", body[:4])[0]])
            shown = info["variables"]
            self.assertIn("ISFO ILS KSFO 28L 109.55", info["navaid"])
            connection.close()
        finally:
            server.terminate()
            server.wait(timeout=30)
        # The page shows the model's state at the last point, with the heading it flew.
        expected = model_state(scenario["navaid"], last_point(scenario), shown["heading"], scenario["course"])
        for name, value in expected.items():
            self.assertAlmostEqual(shown[name], value, places=9, msg=name)


if __name__ == "__main__":
    unittest.main(verbosity=2)

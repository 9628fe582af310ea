"""hsibench fly as a user runs it: the animation has the frames and frame times the
scenario asks for, its frames (lossless) equal renders of the states the scenario
passes through (values moving linearly, angles the short way round, a click turning
the course from its frame on), near-lossless frames (the default) lie within 40 dB
of those and its first and last frames equal them, the shipped scenarios fly, and a
bad scenario or module gets one line, a non-zero exit and no file.

usage: fly_cli.py HSIBENCH WINE_RUN GAUGEHOST GAU FAULT_TRANSFORM SCENARIOS FIXTURES SCRATCH"""
import concurrent.futures
import errno
import json
import math
import os
import pty
import resource
import signal
import subprocess
import sys
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from rendering import rendered_pixels, state_args, timeline  # noqa: E402
from run_program import run_program  # noqa: E402
from scratch import fresh_folder  # noqa: E402

HSIBENCH, WINE_RUN, GAUGEHOST, GAU, FAULT_TRANSFORM, SCENARIOS, FIXTURES, SCRATCH = sys.argv[1:9]
# FAULT_TRANSFORM is the hostile fixture gauge; this makes its x input transform divide by zero.
os.environ["HOSTILE_GAUGE"] = "divide_by_zero@transform"
del sys.argv[1:9]
HOST = ["--gaugehost", GAUGEHOST, "--wine-run", WINE_RUN]
TURN = os.path.join(FIXTURES, "turn_and_click.json")


def fly(scenario, out, module=GAU, options=()):
    return run_program([HSIBENCH, "fly", scenario, module, "-o", out, *HOST, *options], timeout=120)


def psnr(a, b):
    """The peak signal-to-noise ratio of two RGB byte strings of one size, in dB."""
    squared = sum((x - y) * (x - y) for x, y in zip(a, b))
    return math.inf if squared == 0 else 10 * math.log10(255 * 255 * len(a) / squared)


def render(state, size, folder, name, warnings=""):
    """RGB bytes, as timeline gives the animation's frames."""
    args = state_args(state) + ["--size", "%dx%d" % size]
    return rendered_pixels([WINE_RUN, GAUGEHOST], GAU, args, os.path.join(folder, name + ".png"), "RGB",
                           warnings)[1]


def turn_state(time):
    """The state of turn_and_click.json at a time, worked out here as the README says:
    linear values, the heading the short way from 350 to 20, the signal held until its
    keyframe, the course one degree up from the click at 0.5 s."""
    fraction = time / 1.5
    heading = math.fmod(350 + fraction * 30, 360)
    return {"heading": heading, "course": 10 + (1 if time >= 0.5 else 0),
            "deviation": -127 + fraction * 254, "glideslope": 100 + fraction * -200,
            "distance": 10.2 + fraction * (9.9 - 10.2), "nav": 1 if time < 1.5 else 0, "gs": 1}


class Flight(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        run_program([WINE_RUN, GAUGEHOST, "--help"])  # the Wine prefix exists first
        cls.folder = fresh_folder(SCRATCH, "turn")
        cls.out = os.path.join(cls.folder, "turn.webp")
        cls.near = os.path.join(cls.folder, "turn-near.webp")
        cls.checked = [0, 4, 5, 10, 15]  # first, around the click, the heading through north, last
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            flown = pool.submit(fly, TURN, cls.out, GAU, ["--lossless"])
            near = pool.submit(fly, TURN, cls.near)
            cls.renders = list(pool.map(lambda f: render(turn_state(f / 10), (146, 171), cls.folder, "frame%d" % f),
                                        cls.checked))
            cls.code, cls.stdout, cls.stderr = flown.result()
            cls.near_result = near.result()

    def test_it_writes_the_animation_and_says_so(self):
        self.assertEqual((self.code, self.stderr), (0, ""))  # no progress bar on a file
        self.assertIn("wrote %s (16 frames, 146 x 171, 1.60 s" % self.out, self.stdout)
        self.assertEqual(os.listdir(self.folder).count("turn.webp"), 1)
        self.assertEqual(self.near_result[0::2], (0, ""))
        self.assertEqual([n for n in os.listdir(self.folder) if ".partial" in n], [])

    def test_frame_count_and_times_are_the_scenarios(self):
        frames = timeline(self.out)
        self.assertEqual([(start, duration) for start, duration, _ in frames],
                         [(100 * i, 100) for i in range(16)])
        with Image.open(self.out) as animation:
            self.assertEqual((animation.size, animation.info["loop"]), ((146, 171), 0))

    def test_frames_equal_renders_of_the_states_flown_through(self):
        frames = timeline(self.out)
        for index, rendered in zip(self.checked, self.renders):
            with self.subTest(frame=index, state=turn_state(index / 10)):
                self.assertTrue(frames[index][2] == rendered, "frame %d differs from its render" % index)

    def test_near_lossless_frames_stay_within_40_db_and_end_exactly(self):
        exact, near = timeline(self.out), timeline(self.near)
        self.assertEqual(near[-1][0] + near[-1][1], 1600)

        def showing(frames, ms):
            return next(pixels for start, duration, pixels in frames if start <= ms < start + duration)

        for index in range(16):
            with self.subTest(frame=index):
                self.assertGreaterEqual(psnr(showing(exact, 100 * index), showing(near, 100 * index)), 40)
        self.assertTrue(near[0][2] == self.renders[0], "the first frame is not exact")
        self.assertTrue(near[-1][2] == self.renders[-1], "the last frame is not exact")
        self.assertLess(os.path.getsize(self.near), os.path.getsize(self.out))

    def test_times_that_are_not_whole_milliseconds_round_without_drift(self):
        folder = fresh_folder(SCRATCH, "thirty")
        scenario = os.path.join(folder, "thirty.json")
        with open(scenario, "w") as file:
            json.dump({"frameRate": 30, "width": 40, "height": 47,
                       "keyframes": [{"time": 0, "heading": 0}, {"time": 1, "heading": 90}]}, file)
        out = os.path.join(folder, "thirty.webp")
        code, _, err = fly(scenario, out, GAU, ["--lossless"])
        self.assertEqual((code, err), (0, ""))
        self.assertEqual([(start, duration) for start, duration, _ in timeline(out)],
                         [(round(i * 1000 / 30), round((i + 1) * 1000 / 30) - round(i * 1000 / 30))
                          for i in range(31)])

    def test_clicks_are_each_applied_once_as_the_flight_passes_them(self):
        # More clicks in a keyframe than the flight keeps on their way to the host at once.
        folder = fresh_folder(SCRATCH, "clicks")
        scenario = os.path.join(folder, "clicks.json")
        with open(scenario, "w") as file:
            json.dump({"frameRate": 10, "width": 146, "height": 171,
                       "keyframes": [{"time": 0, "course": 10}, {"time": 0.15, "clicks": [[48, 310]] * 150},
                                     {"time": 0.25, "clicks": [[10, 300]] * 70}, {"time": 0.4}]}, file)
        out = os.path.join(folder, "clicks.webp")
        code, _, err = fly(scenario, out, GAU, ["--lossless"])
        self.assertEqual((code, err), (0, ""))
        frames = timeline(out)
        for index, course in [(1, 10), (2, 160), (4, 90)]:
            with self.subTest(frame=index, course=course):
                shown = next(pixels for at, duration, pixels in frames if at <= 100 * index < at + duration)
                self.assertTrue(shown == render({"course": course}, (146, 171), folder, "course%d" % course))

    def test_a_progress_bar_on_a_terminal(self):
        folder = fresh_folder(SCRATCH, "terminal")
        leader, follower = pty.openpty()
        with open(os.devnull, "w") as quiet:
            process = subprocess.Popen([HSIBENCH, "fly", TURN, GAU, "-o", os.path.join(folder, "t.webp"), *HOST],
                                       stdout=quiet, stderr=follower)
        os.close(follower)
        shown = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        os.close(leader)
        self.assertEqual(process.wait(timeout=60), 0)
        self.assertIn(b"flying turn_and_click.json [", shown)
        self.assertIn(b"100% 16/16 frames", shown)


class PilotUnitsAndRanges(unittest.TestCase):
    def test_dots_fly_as_the_host_draws_them_and_values_beyond_a_range_are_warned_of(self):
        folder = fresh_folder(SCRATCH, "dots")
        scenario = os.path.join(folder, "dots.json")
        first = {"deviation_dots": -1.5, "glideslope_dots": 2, "distance": 250}
        last = {"deviation": 40, "glideslope_dots": -0.5, "distance": 12}
        with open(scenario, "w") as file:
            json.dump({"frameRate": 10, "width": 146, "height": 171,
                       "keyframes": [dict(first, time=0), dict(last, time=0.2)]}, file)
        out = os.path.join(folder, "dots.webp")
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            flown = pool.submit(fly, scenario, out, GAU, ["--lossless"])
            beyond = "gaugehost: warning: --distance 250 is outside 0 to 199.9 miles: the miles flag shows\n"
            renders = [pool.submit(render, state, (146, 171), folder, name, warnings)
                       for state, name, warnings in ((first, "first", beyond), (last, "last", ""),
                                                     ({"deviation": (-1.5 * 22 / 0.35 + 40) / 2,
                                                       "glideslope_dots": 0.75, "distance": 131}, "middle", ""))]
            renders = [future.result() for future in renders]
            code, _, err = flown.result()
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "hsibench: warning: %s: keyframe 1: \"distance\": 250 is outside 0 to 199.9 miles: "
                              "the miles flag shows\n" % scenario)
        frames = [frame for _, _, frame in timeline(out)]
        self.assertEqual(len(frames), 3)
        for index, rendered in enumerate([renders[0], renders[2], renders[1]]):
            with self.subTest(frame=index):
                self.assertTrue(frames[index] == rendered, "frame %d differs from its render" % index)

    def test_one_variable_in_units_and_in_dots_is_refused(self):
        BadInput.check_refused(self, {"frameRate": 10, "width": 20, "height": 20,
                                      "keyframes": [{"time": 0, "glideslope": 3, "glideslope_dots": 1}]},
                               'keyframe 1: "glideslope" and "glideslope_dots" both set glideslope')


class ShippedScenarios(unittest.TestCase):
    def test_each_shipped_scenario_flies_for_its_whole_length(self):
        folder = fresh_folder(SCRATCH, "shipped")
        names = sorted(n for n in os.listdir(SCENARIOS) if n.endswith(".json"))
        self.assertEqual(names, ["approach.json", "ils_ksfo_28l.json", "intercept.json", "signal_loss.json",
                                 "vor_oak_090.json"])
        # The keyframe scenarios; those of recorded tracks fly in tracks_cli.py.
        names = [n for n in names if "keyframes" in json.load(open(os.path.join(SCENARIOS, n)))]

        def flown(name):
            out = os.path.join(folder, name.replace(".json", ".webp"))
            return fly(os.path.join(SCENARIOS, name), out), out

        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            results = list(pool.map(flown, names))
        for name, ((code, _, err), out) in zip(names, results):
            with self.subTest(name):
                self.assertEqual((code, err), (0, ""))
                with open(os.path.join(SCENARIOS, name)) as file:
                    scenario = json.load(file)
                frames = timeline(out)
                # Repeated frames fold into longer ones; the whole length stays.
                end = scenario["keyframes"][-1]["time"]
                expected_frames = math.ceil(end * scenario["frameRate"] - 1e-9) + 1
                self.assertEqual(frames[-1][0] + frames[-1][1], round(expected_frames * 1000 / scenario["frameRate"]))
                self.assertGreater(len(set(f[2] for f in frames)), 5)


class BadInput(unittest.TestCase):
    def check_refused(self, scenario_text, expected, exit_code=1, module=GAU, out_name="out.webp"):
        folder = fresh_folder(SCRATCH, "bad")
        scenario = os.path.join(folder, "scenario.json")
        with open(scenario, "w") as file:
            file.write(scenario_text if isinstance(scenario_text, str) else json.dumps(scenario_text))
        out = os.path.join(folder, out_name)
        code, stdout, err = fly(scenario, out, module)
        self.assertEqual(code, exit_code, err)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn(expected, err)
        self.assertEqual(sorted(os.listdir(folder)), ["scenario.json"])
        return err

    def test_malformed_scenarios_name_the_key_or_keyframe(self):
        good = {"frameRate": 10, "width": 146, "height": 171,
                "keyframes": [{"time": 0, "heading": 0}, {"time": 1, "heading": 10}]}

        def but(**changes):
            scenario = json.loads(json.dumps(good))
            scenario.update(changes)
            return scenario

        cases = [
            ('{"frameRate": 10, "keyframes": [', "scenario.json: not JSON"),
            ("[1, 2]", "scenario.json: a scenario must be a JSON object"),
            (but(fps=10), 'unknown key "fps"'),
            (but(frameRate=-5), '"frameRate" must be a number'),
            (but(frameRate=0), '"frameRate"'),
            (but(frameRate="30"), '"frameRate"'),
            (but(width=0), '"width"'),
            (but(height=10.5), '"height"'),
            (but(keyframes=[]), '"keyframes"'),
            (but(keyframes=[{"time": 0, "altitude": 3000}]), 'keyframe 1: unknown variable "altitude"'),
            (but(keyframes=[{"time": 0}, {"time": 2}, {"time": 2, "heading": 5}]),
             'keyframe 3: "time" must be later'),
            (but(keyframes=[{"time": 1}, {"time": 0.5}]), 'keyframe 2: "time" must be later'),
            (but(keyframes=[{"heading": 5}]), 'keyframe 1: "time"'),
            (but(keyframes=[{"time": -1}]), 'keyframe 1: "time"'),
            (but(keyframes=[{"time": 0}, {"time": 1, "heading": "north"}]), 'keyframe 2: "heading" must be a number'),
            (but(keyframes=[{"time": 0, "gs": 2}]), 'keyframe 1: "gs": 2 has no picture on this instrument'),
            (but(keyframes=[{"time": 0, "clicks": [[40]]}]), 'keyframe 1: "clicks"'),
            (but(keyframes=[{"time": 0}, 7]), "keyframe 2: a keyframe must be an object"),
            ('{"keyframes": [{"time": 0, "heading": ' + "[" * 100000 + "]" * 100000 + "}]}",
             "scenario.json: nested more than 64 deep"),
            ('{"frameRate": 10, "frameRate": 20}', 'scenario.json: the key "frameRate" appears twice'),
            ('{"keyframes": [{"time": 0, "heading": 1, "heading": 2}]}', 'the key "heading" appears twice'),
            ('{"frameRate": 1e400}', "scenario.json: a number beyond the range of a double"),
        ]
        for scenario, expected in cases:
            with self.subTest(expected=expected):
                err = self.check_refused(scenario, expected)
                self.assertTrue(err.startswith("hsibench: "), err)

    def test_scenario_files_that_are_no_regular_files_or_too_large(self):
        folder = fresh_folder(SCRATCH, "files")
        large = os.path.join(folder, "large.json")
        with open(large, "w") as file:
            file.write(" " * (16 << 20) + "{}")
        for path, expected in [("/dev/zero", "/dev/zero: is not a regular file"), (folder, folder + ": is a folder"),
                               (large, "large.json: is larger than 16 MiB"),
                               (os.path.join(folder, "none.json"), "none.json: no such file")]:
            with self.subTest(path=path):
                out = os.path.join(folder, "out.webp")
                code, _, err = fly(path, out)
                self.assertEqual((code, len(err.splitlines())), (1, 1), err)
                self.assertIn(expected, err)
                self.assertFalse(os.path.exists(out))

    def test_bad_output_modules_and_options(self):
        good = {"frameRate": 10, "width": 20, "height": 20, "keyframes": [{"time": 0}]}
        self.check_refused(good, "no such folder", out_name=os.path.join("missing", "out.webp"))
        self.check_refused(good, "no such module file", module=os.path.join(SCRATCH, "missing.gau"))
        # The host's own line when module code faults, and its exit code.
        err = self.check_refused(good, "the module faulted in the x input transform", exit_code=2,
                                 module=FAULT_TRANSFORM)
        self.assertTrue(err.startswith("gaugehost: "), err)
        code, _, err = run_program([HSIBENCH, "fly", TURN, GAU, "-o", os.path.join(SCRATCH, "x.webp"),
                                    "--gaugehost", os.path.join(SCRATCH, "none.exe")])
        self.assertEqual((code, len(err.splitlines())), (1, 1), err)
        self.assertIn("no gaugehost command at", err)
        code, _, err = run_program([HSIBENCH, "fly", TURN, GAU])
        self.assertEqual((code, len(err.splitlines())), (1, 1), err)

    def test_a_write_that_fails_as_the_file_closes_names_the_reason(self):
        # An animation smaller than stdio's buffer meets the file size limit only as it
        # is closed. Only the soft limit: Wine's server, if it starts here, lifts it.
        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1024, resource.RLIM_INFINITY))
        folder = fresh_folder(SCRATCH, "closing")
        scenario, out = os.path.join(folder, "small.json"), os.path.join(folder, "out.webp")
        with open(scenario, "w") as file:
            json.dump({"frameRate": 10, "width": 20, "height": 20,
                       "keyframes": [{"time": 0, "heading": 0}, {"time": 0.2, "heading": 10}]}, file)
        result = subprocess.run([HSIBENCH, "fly", scenario, GAU, "-o", out, "-q", *HOST], capture_output=True,
                                text=True, timeout=120, preexec_fn=limit_file_size)
        self.assertEqual((result.returncode, result.stderr),
                         (1, "hsibench: cannot write %s: %s\n" % (out, os.strerror(errno.EFBIG))))
        self.assertEqual(os.listdir(folder), ["small.json"])


if __name__ == "__main__":
    unittest.main(verbosity=2)

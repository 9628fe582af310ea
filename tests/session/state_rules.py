"""A state given to gaugehost the three ways it takes one (state options, a --state
file, the session's "set") meets the same rules: values in units, in dots or by
number; a value outside a variable's range taken with a one-line warning that names
the range where the instrument has a picture for it, refused where it has none; one
variable given two ways refused. And the dots are the instrument's: a dot of
deviation puts the bar on the arrow's dot, a dot of glideslope the pointer on a dot.

usage: state_rules.py WINE_RUN GAUGEHOST GAU SCRATCH_DIR"""
import concurrent.futures
import json
import math
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_program, run_program_binary  # noqa: E402
from scratch import fresh_folder  # noqa: E402

WINE_RUN, GAUGEHOST, GAU, SCRATCH = sys.argv[1:5]
del sys.argv[1:5]

NAMES = {"heading": 81, "course": 45, "deviation": 40, "glideslope": 41, "distance": 31, "nav": 43, "gs": 44}

# (state, what becomes of it): the variables it sets, by number, with the warnings'
# texts; or the refusal's text. None stands for NaN (null in JSON, nan on the command line).
CASES = [
    ({"deviation_dots": 1, "glideslope_dots": 1}, {40: 22 / 0.35, 41: 59.75}, []),
    ({"deviation_dots": -2, "glideslope_dots": -2}, {40: -44 / 0.35, 41: -119.5}, []),
    ({"glideslope_dots": 0, "deviation": -127}, {41: 0, 40: -127}, []),
    ({"glideslope_dots": 2}, {41: 119.5}, []),
    ({"glideslope": 120}, {41: 120}, []),
    ({"heading": 360, "course": 0, "distance": 199.9, "nav": 0, "gs": 0}, {81: 360, 45: 0, 31: 199.9, 43: 0, 44: 0}, []),
    ({"45": 200.5}, {45: 200.5}, []),
    ({"heading": 400}, {81: 400}, ["heading\"?:? 400 is outside 0 to 360 degrees: it wraps"]),
    ({"deviation": 200, "glideslope": -150}, {40: 200, 41: -150},
     ["deviation\"?:? 200 is outside -127 to 127 units", "glideslope\"?:? -150 is outside -120 to 120 units"]),
    ({"deviation_dots": 3}, {40: 3 * 22 / 0.35}, ["deviation[-_]dots\"?:? 3 is outside -2.02 to 2.02 dots"]),
    ({"glideslope_dots": -2.5}, {41: -2.5 * 59.75}, ["glideslope[-_]dots\"?:? -2.5 is outside -2.01 to 2.01 dots"]),
    ({"distance": 250}, {31: 250}, ["250 is outside 0 to 199.9 miles: the miles flag shows"]),
    ({"distance": None}, {31: None}, ["distance\"?:? (nan|null) is outside 0 to 199.9 miles"]),
    ({"nav": -3}, {43: -3}, ["nav\"?:? -3 is outside 0 to 1 \\(0 lost, 1 received\\)"]),
    ({"gs": 2}, "gs\"?:? 2 has no picture on this instrument: gs takes 0 or 1"),
    ({"44": 0.5}, "44\"?[:=] ?0.5 has no picture on this instrument: gs takes 0 or 1"),
    ({"nav": 0.5}, "nav\"?:? 0.5 has no picture on this instrument: nav takes a whole number"),
    ({"heading": None}, "heading\"?:? (nan|null) has no picture on this instrument: heading takes a finite number"),
    ({"deviation": 3, "deviation_dots": 1}, "deviation\"? and \"?-*deviation[-_]dots\"? both set variable 40"),
    ({"glideslope": 1, "41": 2}, "glideslope\"? and (\"41\"|--var 41=2) both set variable 41"),
    ({"altitude": 1}, "altitude"),
]


def options(state):
    """The state as options: names and dots as --NAME, numbers as --var N=V."""
    args = []
    for key, value in state.items():
        text = "nan" if value is None else str(value)
        args += ["--var", key + "=" + text] if key.isdigit() else ["--" + key.replace("_", "-"), text]
    return args


def evaluate(args):
    return run_program([WINE_RUN, GAUGEHOST, "evaluate", *args, GAU, "--json"])


def same(actual, expected):
    return (actual is None and expected is None) or (
        actual is not None and expected is not None and math.isclose(actual, expected, rel_tol=0, abs_tol=1e-9))


class ThreeWays(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = fresh_folder(SCRATCH, "files")
        files = []
        for index, (state, *_) in enumerate(CASES):
            files.append(os.path.join(folder, "state%d.json" % index))
            with open(files[-1], "w") as file:
                json.dump(state, file)
        requests = []
        for state, *_ in CASES:
            requests += [{"op": "set", "variables": state}, {"op": "set", "variables": {}}]
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            cls.by_options = list(pool.map(evaluate, [options(state) for state, *_ in CASES]))
            cls.by_file = list(pool.map(evaluate, [["--state", path] for path in files]))
        code, out, err = run_program_binary([WINE_RUN, GAUGEHOST, "session", GAU],
                                            b"".join(json.dumps(r).encode() + b"\n" for r in requests))
        assert (code, err) == (0, ""), err
        answers = [json.loads(line) for line in out.splitlines()]
        cls.by_session = list(zip(answers[0::2], answers[1::2]))

    def test_each_state_is_taken_warned_of_or_refused_alike(self):
        previous = None
        for (state, outcome, *warnings), by_options, by_file, (answer, after) in zip(
                CASES, self.by_options, self.by_file, self.by_session):
            for way, (code, out, err) in (("options", by_options), ("--state file", by_file)):
                with self.subTest(state=state, way=way):
                    if isinstance(outcome, str):
                        self.assertEqual(code, 1, err)
                        self.assertEqual(len(err.splitlines()), 1, err)
                        self.assertRegex(err, outcome)
                        continue
                    self.assertEqual(code, 0, err)
                    variables = json.loads(out)["variables"]
                    for number, value in outcome.items():
                        self.assertTrue(same(variables[str(number)], value), (number, variables))
                    lines = err.splitlines()
                    self.assertEqual(len(lines), len(warnings[0]), err)
                    for line, expected in zip(lines, warnings[0]):
                        self.assertTrue(line.startswith("gaugehost: warning: "), line)
                        self.assertRegex(line, expected)
            with self.subTest(state=state, way="session"):
                if isinstance(outcome, str):
                    self.assertFalse(answer["ok"], answer)
                    self.assertRegex(answer["error"], outcome)
                    self.assertEqual(after["variables"], previous, "a refused set changes nothing")
                else:
                    self.assertTrue(answer["ok"], answer)
                    for number, value in outcome.items():
                        self.assertTrue(same(answer["variables"][str(number)], value), (number, answer))
                    self.assertEqual(len(answer.get("warnings", [])), len(warnings[0]), answer)
                    for line, expected in zip(answer.get("warnings", []), warnings[0]):
                        self.assertRegex(line, expected)
                previous = after["variables"]

    def test_dots_put_the_bar_and_the_pointer_on_the_instruments_dots(self):
        # The bar moves along x (0.35 px a unit), the arrow's dots 22 and 44 px off its
        # axis; the pointer's offset from its top dot (panel row 152), dots 22 rows apart,
        # is drawn at the nearest whole pixel (halves up).
        for case, bar, pointer in ((0, -22, 66), (1, 44, 0), (2, 0.35 * 127, 44), (3, None, 88)):
            elements = {e["position"]: e for e in json.loads(self.by_options[case][1])["elements"]}
            with self.subTest(state=CASES[case][0]):
                if bar is not None:
                    self.assertAlmostEqual(elements[4]["inputs"][0]["value"], bar, places=9)
                self.assertEqual(math.floor(elements[6]["inputs"][0]["value"] + 0.5), pointer)


class Layers(unittest.TestCase):
    def test_the_options_count_over_the_file_and_dots_over_units(self):
        path = os.path.join(fresh_folder(SCRATCH, "layers"), "state.json")
        with open(path, "w") as file:
            json.dump({"heading": 90, "deviation": 30, "gs": 0}, file)
        code, out, err = evaluate(["--state", path, "--heading", "100", "--deviation-dots", "-1"])
        self.assertEqual((code, err), (0, ""))
        variables = json.loads(out)["variables"]
        self.assertEqual((variables["81"], variables["44"]), (100, 0))
        self.assertAlmostEqual(variables["40"], -22 / 0.35, places=9)

    def test_diff_reads_the_state_for_each_module_and_warns_once(self):
        code, _, err = run_program([WINE_RUN, GAUGEHOST, "diff", "--heading", "400", GAU, GAU])
        self.assertEqual((code, err), (0, "gaugehost: warning: --heading 400 is outside 0 to 360 degrees: it wraps\n"))

    def test_a_file_that_is_no_state_is_one_line(self):
        folder = fresh_folder(SCRATCH, "bad_files")
        for name, text, expected in (("text.json", '{"heading": "north"}', 'the value of "heading" must be a number'),
                                     ("list.json", "[1, 2]", "a state must be one JSON object"),
                                     ("broken.json", '{"heading": ', "the file is not one JSON object"),
                                     ("twice.json", '{"heading": 1, "heading": 2}', 'the key "heading" appears twice')):
            path = os.path.join(folder, name)
            with open(path, "w") as file:
                file.write(text)
            with self.subTest(name):
                code, out, err = run_program([WINE_RUN, GAUGEHOST, "render", "--state", path, "-o",
                                              os.path.join(folder, "out.png"), GAU])
                self.assertEqual(code, 1, err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(name + ": " + expected, err)
        code, _, err = evaluate(["--state", os.path.join(folder, "missing.json")])
        self.assertEqual(code, 1)
        self.assertIn("missing.json", err)
        self.assertEqual(sorted(os.listdir(folder)), ["broken.json", "list.json", "text.json", "twice.json"])


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""gaugehost's conventions, through the command as a user runs it: --version, help
and unknown commands, exit codes in every --help, a JSON document from every command
that prints results (each with its format and version, offsets as numbers and kinds
as names in all of them), failures as JSON under --json, -o - for standard output,
and the state options' checks.

usage: conventions_cli.py WINE_RUN GAUGEHOST GAU SCRATCH_DIR"""
import functools
import io
import json
import os
import sys
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_program, run_program_binary  # noqa: E402
from scratch import path_in  # noqa: E402

WINE_RUN, GAUGEHOST, GAU, SCRATCH = sys.argv[1:5]
del sys.argv[1:5]
COMMANDS = ["inspect", "check", "render", "click", "gallery", "evaluate", "bench", "session", "diff", "help"]


def run(*args):
    return run_program([WINE_RUN, GAUGEHOST, *args], timeout=120)


def scratch(name):
    return path_in(SCRATCH, name)


def one_line_failure(test, result, code=1):
    status, out, err = result
    test.assertEqual(status, code, err)
    test.assertEqual(len(err.splitlines()), 1, err)
    test.assertTrue(err.startswith("gaugehost: "), err)
    return err


class VersionAndHelp(unittest.TestCase):
    def test_version(self):
        self.assertEqual(run("--version"), (0, "gaugehost %s\n" % os.environ["QUELLAR_VERSION"], ""))

    def test_help_of_each_command_names_its_exit_codes(self):
        for command in COMMANDS:
            with self.subTest(command=command):
                code, out, err = run("help", command)
                self.assertEqual((code, err), (0, ""))
                self.assertIn("Usage: gaugehost %s" % command, out)
                self.assertIn("Exit codes: 0 ", out)
                self.assertEqual(run(command, "--help")[1], out)
        code, out, err = run("help")
        self.assertEqual(code, 0, err)
        for command in COMMANDS:
            self.assertIn(command, out)

    def test_unknown_commands_and_options_are_named(self):
        for args, words in [
            (["frobnicate", GAU], "unknown command 'frobnicate'"),
            (["help", "frobnicate"], "unknown command 'frobnicate'"),
            ([], "no command given"),
            (["render", "-o", scratch("x.png"), "--bogus", "1", GAU], "render: unknown option '--bogus'"),
            (["inspect", GAU, GAU], "inspect: unexpected argument"),
            (["bench", "--rounds", "0", GAU], "--rounds: '0' is not a whole number from 1 to 10000"),
        ]:
            with self.subTest(args=args):
                self.assertIn(words, one_line_failure(self, run(*args)))

    def test_state_options_show_units_ranges_and_defaults(self):
        code, out, err = run("help", "evaluate")
        self.assertEqual(code, 0, err)
        for words in ["--heading NUMBER", "0 to 360 degrees", "default 30", "-127 to 127", "0 to 199.9 miles",
                      "default 12.4"]:
            self.assertIn(words, out)


@functools.cache
def json_documents():
    """The --json document of each command that prints results, from one run each."""
    documents = {}
    for name, args in [
        ("inspect", ["inspect", GAU]),
        ("check", ["check", GAU]),
        ("evaluate", ["evaluate", GAU]),
        ("click", ["click", "40", "300", GAU]),
        ("bench", ["bench", "--rounds", "2", GAU]),
        ("diff", ["diff", GAU, GAU]),
    ]:
        code, out, err = run(*args, "--json")
        assert code == 0, (name, code, err)
        documents[name] = json.loads(out)
    return documents


class JsonDocuments(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.documents = json_documents()

    def test_each_says_its_format_and_version(self):
        for name, document in self.documents.items():
            with self.subTest(name=name):
                self.assertEqual(list(document)[:2], ["format", "version"])
                self.assertEqual((document["format"], document["version"]), ("gaugehost-" + name, 1))

    def test_one_typing_of_offsets_kinds_and_bitmaps(self):
        listing, evaluation = self.documents["inspect"], self.documents["evaluate"]
        listed = {e["position"]: e for e in listing["chain"]}
        for element in evaluation["elements"]:
            entry = listed[element["position"]]
            self.assertEqual((element["kind"], element["bitmapId"]), (entry["kind"], entry["bitmapId"]))
            self.assertIsInstance(element["kind"], str)
            self.assertIsInstance(element["bitmapId"], int)
            transforms = [i["transform"] for i in entry["inputs"] if not i["empty"]]
            self.assertEqual([i["transform"] for i in element["inputs"]], transforms)
            for offset in transforms:
                self.assertTrue(offset is None or isinstance(offset, int), offset)
        self.assertEqual(listed[2]["kind"], "SpriteElement")
        self.assertIsInstance(self.documents["check"]["mouseAreaList"]["offset"], int)
        self.assertEqual(self.documents["check"]["mouseAreaList"]["offset"], listing["mouseAreas"]["offset"])
        box = [a for a in listing["mouseAreas"]["entries"] if a["kind"] == "ActiveBox"][1]
        click = self.documents["click"]
        self.assertEqual((click["box"], click["cursorId"], click["eventId"], click["courseAfter"]),
                         (box["entry"], box["cursorId"], box["eventId"], 56.0))

    def test_bench_and_diff_carry_their_figures(self):
        groups = self.documents["bench"]["measurements"]
        self.assertLessEqual({"transform calls", "chain evaluation"}, {g["name"] for g in groups})
        self.assertTrue(all(f["value"] > 0 for g in groups for f in g["figures"]))
        diff = self.documents["diff"]
        self.assertEqual((diff["same"], diff["differing"], len(diff["states"])), (True, 0, 24))

    def test_failures_under_json_are_json_too(self):
        not_a_module = scratch("text.gau")
        with open(not_a_module, "w") as f:
            f.write("not a module\n")
        for args, code in [(["check", not_a_module], 2), (["inspect", not_a_module], 2),
                           (["evaluate", "--heading", "north", GAU], 1), (["evaluate", GAU + ".missing"], None)]:
            with self.subTest(args=args):
                plain = run(*args)
                status, out, err = run(*args, "--json")
                self.assertEqual((status, err), plain[::2])
                if code is not None:
                    self.assertEqual(status, code, err)
                self.assertNotEqual(status, 0)
                document = json.loads(out)
                self.assertEqual((document["format"], document["exitCode"]), ("gaugehost-error", status))
                self.assertEqual("gaugehost: " + document["error"] + "\n", err)


class StandardOutputAndState(unittest.TestCase):
    def test_dash_writes_the_png_to_standard_output(self):
        for args in (["render", "--heading", "90"], ["gallery", "--size", "73x86"]):
            with self.subTest(command=args[0]):
                code, out, err = run_program_binary([WINE_RUN, GAUGEHOST, *args, "-o", "-", GAU], timeout=120)
                self.assertEqual(code, 0, err)
                self.assertTrue(err.startswith("wrote - ("), err)
                picture = Image.open(io.BytesIO(out))
                picture.load()
                self.assertEqual(picture.format, "PNG")
                self.assertFalse(os.path.exists("-"))
        code, out, err = run_program_binary([WINE_RUN, GAUGEHOST, "render", "-o", "-", GAU])
        self.assertEqual(Image.open(io.BytesIO(out)).size, (292, 342))

    def test_a_named_option_and_a_var_for_one_variable_are_refused(self):
        target = scratch("both.png")
        for command in (["evaluate"], ["render", "-o", target], ["click", "40", "300"]):
            with self.subTest(command=command[0]):
                err = one_line_failure(self, run(*command, "--course", "3", "--var", "45=100", GAU))
                self.assertIn("--course and --var 45=100 both set variable 45", err)
        self.assertFalse(os.path.exists(target))

    def test_a_var_that_no_element_reads_is_warned_of(self):
        code, out, err = run("evaluate", "--var", "99999=1", "--var", "44=0", GAU, "--json")
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "gaugehost: warning: --var 99999=1: no element of the gauge reads variable 99999\n")
        self.assertEqual(json.loads(out)["variables"]["99999"], 1)

    def test_a_drum_outside_its_strip_says_so(self):
        code, out, err = run("evaluate", "--distance", "1e300", GAU)
        self.assertEqual(code, 0, err)
        self.assertIn("window beyond the strip of 330 rows, nothing shown: the value 1e+301 lies outside the "
                      "drum's range 0 to 100", out)
        self.assertEqual(out.count("window shows strip rows"), 3, "only the course drums show rows")
        code, out, err = run("evaluate", "--distance", "1e300", GAU, "--json")
        windows = [e["window"]["beyondStrip"] for e in json.loads(out)["elements"] if "window" in e]
        self.assertIn("wholly", windows)
        self.assertEqual({e["window"]["beyondStrip"] for e in json_documents()["evaluate"]["elements"]
                          if "window" in e}, {None})


if __name__ == "__main__":
    unittest.main()

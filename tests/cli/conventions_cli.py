"""The command-line conventions of gaugehost and hsibench, through the commands as a
user runs them: one table of rules run against both tools (errors in our own words,
the unknown option named first, the last of a repeated option counting, outputs named
for their format, UPPERCASE placeholders, an example and the exit codes in every help,
the program's name in usage lines, -q, the one version), then gaugehost's own: a JSON
document from every command that prints results (each with its format and version,
offsets as numbers and kinds as names in all of them), failures as JSON under --json,
-o - for standard output, diff's exit codes, hex in one style, and the state options'
checks. The hsibench rows run when HSIBENCH names the built front end.

usage: conventions_cli.py WINE_RUN GAUGEHOST GAU SCRATCH_DIR FIXTURES"""
import functools
import io
import json
import os
import re
import sys
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_all, run_program, run_program_binary  # noqa: E402
from scratch import path_in  # noqa: E402

WINE_RUN, GAUGEHOST, GAU, SCRATCH, FIXTURES = sys.argv[1:6]
del sys.argv[1:6]
HSIBENCH = os.environ.get("HSIBENCH", "")
COMMANDS = ["inspect", "check", "render", "click", "gallery", "evaluate", "bench", "session", "diff", "help"]
FLIGHT = os.path.join(FIXTURES, "short_flight.json")
HOST = ["--gaugehost", GAUGEHOST, "--wine-run", WINE_RUN]
TOOLS = {"gaugehost": [WINE_RUN, GAUGEHOST], "hsibench": [HSIBENCH]}
# What CLI11 says in its own words; none of it may reach a user.
PARSER_WORDS = ["A subcommand is required", "At Most", "Could not convert", "not expected", "required but received",
                "Run with --help", "REQUIRED", " TEXT", "SUBCOMMAND", "is required but", "Value "]


def run(*args):
    return run_program([WINE_RUN, GAUGEHOST, *args], timeout=120)


def run_tool(tool, *args):
    return run_program([*TOOLS[tool], *args], timeout=120)


def scratch(name):
    return path_in(SCRATCH, name)


def one_line_failure(test, result, code=1):
    status, out, err = result
    test.assertEqual(status, code, err)
    test.assertEqual(len(err.splitlines()), 1, err)
    test.assertTrue(err.startswith("gaugehost: "), err)
    return err


# The tools to run a rule against: hsibench too where it is built.
BUILT = ["gaugehost", "hsibench"] if HSIBENCH else ["gaugehost"]
if not HSIBENCH:
    print("hsibench is not built: its rows are left out", file=sys.stderr)


def definition(tool):
    code, out, err = run_tool(tool, "--cli-definition")
    assert code == 0, err
    return json.loads(out)


# Bad command lines, each with the one line that must answer it, and its exit code
# where that is not 1.
BAD_COMMAND_LINES = [
    ("gaugehost", [], "no command given (see gaugehost help)"),
    ("gaugehost", ["frobnicate", GAU], "unknown command 'frobnicate'"),
    ("gaugehost", ["help", "frobnicate"], "unknown command 'frobnicate'"),
    # The unknown option first, before the missing -o or the unread value.
    ("gaugehost", ["render", "--bogus", "x"], "render: unknown option '--bogus' (see gaugehost help render)"),
    ("gaugehost", ["render", "--heading", "north", "--bogus", GAU], "render: unknown option '--bogus'"),
    ("gaugehost", ["render", "--json", "--bogus", GAU], "render: unknown option '--bogus'"),
    ("gaugehost", ["inspect", GAU, GAU], "inspect: unexpected argument"),
    ("gaugehost", ["render", "-o", "x.png"], "render: MODULE is required (see gaugehost help render)"),
    ("gaugehost", ["render", GAU], "render: -o FILE is required"),
    ("gaugehost", ["evaluate", GAU, "--heading"], "evaluate: --heading needs a value"),
    ("gaugehost", ["bench", "--rounds", "0", GAU], "--rounds: '0' is not a whole number from 1 to 10000"),
    # An output named for another format than the one written.
    ("gaugehost", ["render", "-o", "x.jpg", GAU], "'x.jpg' does not end in .png, and this command writes PNG"),
    ("gaugehost", ["gallery", "-o", "x", GAU], "'x' does not end in .png"),
    ("gaugehost", ["diff", "-o", "x.webp", GAU, GAU], "'x.webp' does not end in .png", 2),  # as cmp: trouble is 2
    ("hsibench", [], "no command given (see hsibench help)"),
    ("hsibench", ["frobnicate"], "unknown command 'frobnicate' (the commands: bench, fly, help"),
    ("hsibench", ["help", "frobnicate"], "unknown command 'frobnicate'"),
    ("hsibench", ["fly", "--bogus", "x"], "fly: unknown option '--bogus' (see hsibench help fly)"),
    ("hsibench", ["fly", FLIGHT, GAU], "fly: -o FILE is required (see hsibench help fly)"),
    ("hsibench", ["serve", GAU, "--port"], "serve: --port needs a value"),
    ("hsibench", ["serve", "--port", "70000", GAU], "--port: '70000' is not a whole number from 0 to 65535"),
    ("hsibench", ["bench", "--rounds", "x", GAU], "--rounds: 'x' is not a whole number from 1 to 100"),
    ("hsibench", ["fly", FLIGHT, GAU, "-o", "x.gif"], "'x.gif' does not end in .webp, and this command writes WebP"),
]


class Conventions(unittest.TestCase):
    """Each rule for both tools."""

    def test_bad_command_lines_get_one_line_in_our_words(self):
        cases = [(*case, 1)[:4] for case in BAD_COMMAND_LINES if case[0] in BUILT]
        results = run_all(lambda tool, args: run_tool(tool, *args), [case[:2] for case in cases])
        for (tool, args, words, expected), (code, out, err) in zip(cases, results):
            with self.subTest(tool=tool, args=args):
                self.assertEqual(code, expected, err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith(tool + ": "), err)
                self.assertIn(words, err)
                for words in PARSER_WORDS:
                    self.assertNotIn(words, err)
        self.assertFalse(os.path.exists("x.jpg") or os.path.exists("x.gif"))

    def test_version_is_the_one_version(self):
        for tool in BUILT:
            with self.subTest(tool=tool):
                version = os.environ["QUELLAR_VERSION"]
                self.assertEqual(run_tool(tool, "--version"), (0, "%s %s\n" % (tool, version), ""))
                self.assertEqual(definition(tool)["version"], os.environ["QUELLAR_VERSION"])

    def test_every_help_has_usage_placeholders_example_and_exit_codes(self):
        for tool in BUILT:
            commands = [c["name"] for c in definition(tool)["commands"]]
            code, top, err = run_tool(tool, "help")
            self.assertEqual((code, err), (0, ""))
            self.assertIn("Usage: %s [OPTIONS] COMMAND\n" % tool, top)
            listed = re.findall(r"^  ([a-z]+) {2,}", top.split("Commands:\n")[1], re.M)
            self.assertEqual(listed, commands, "the help lists every command, from the commands themselves")
            for command in commands:
                with self.subTest(tool=tool, command=command):
                    code, out, err = run_tool(tool, "help", command)
                    self.assertEqual((code, err), (0, ""))
                    self.assertEqual(run_tool(tool, command, "--help")[1], out)
                    usage = re.search(r"^Usage: (.*)$", out, re.M).group(1)
                    self.assertTrue(usage.startswith("%s %s " % (tool, command)), usage)
                    self.assertNotIn("/", usage)
                    for argument in usage.split()[3:]:
                        self.assertRegex(argument, r"^\[?[A-Z]+\]?$", "arguments are UPPERCASE placeholders")
                    self.assertRegex(out, r"\nExample:\n  .*\b%s %s \S" % (tool, command))
                    self.assertIn("Exit codes: 0 ", out)
                    for words in PARSER_WORDS:
                        self.assertNotIn(words, out)
                    for placeholder in re.findall(r"^  -[-\w,]+ (\S+)", out, re.M):
                        self.assertRegex(placeholder, r"^[A-Z_=,]+$|^WxH$")

    def test_a_repeated_option_takes_the_last(self):
        code, out, err = run("evaluate", "--heading", "90", "--heading", "100", GAU, "--json")
        self.assertEqual(code, 0, err)
        self.assertEqual(json.loads(out)["variables"]["81"], 100)
        if HSIBENCH:
            first, last = scratch("first.webp"), scratch("last.webp")
            code, out, err = run_tool("hsibench", "fly", FLIGHT, GAU, *HOST, "-o", first, "-o", last, "--json")
            self.assertEqual(code, 0, err)
            self.assertEqual(json.loads(out)["output"], last)
            self.assertTrue(os.path.isfile(last))
            self.assertFalse(os.path.exists(first))

    def test_quiet_leaves_out_the_report_lines(self):
        cases = [("gaugehost", ["render", "-q", "--click", "48,310", "-o", scratch("quiet.png"), GAU]),
                 ("gaugehost", ["gallery", "-q", "--size", "29x34", "-o", scratch("quiet-gallery.png"), GAU]),
                 ("gaugehost", ["diff", "-q", GAU, GAU])]
        if HSIBENCH:
            cases.append(("hsibench", ["fly", "-q", FLIGHT, GAU, *HOST, "-o", scratch("quiet.webp")]))
        for (tool, args), result in zip(cases, run_all(lambda tool, args: run_tool(tool, *args), cases)):
            with self.subTest(tool=tool, command=args[0]):
                self.assertEqual(result, (0, "", ""))
        for name in ("quiet.png", "quiet-gallery.png", *(["quiet.webp"] if HSIBENCH else [])):
            self.assertGreater(os.path.getsize(scratch(name)), 0)


class StateHelp(unittest.TestCase):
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
        ("render", ["render", "--click", "48,310", "-o", scratch("document.png"), GAU]),
        ("gallery", ["gallery", "--size", "29x34", "-o", scratch("document-gallery.png"), GAU]),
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

    def test_render_and_gallery_say_what_they_drew(self):
        render, gallery = self.documents["render"], self.documents["gallery"]
        self.assertEqual((render["output"], render["width"], render["height"]), (scratch("document.png"), 292, 342))
        self.assertEqual([(c["box"], c["courseAfter"]) for c in render["clicks"]], [(3, 56.0)])
        self.assertEqual((gallery["cellWidth"], gallery["cellHeight"], len(gallery["states"])), (29, 34, 24))
        with Image.open(scratch("document-gallery.png")) as picture:
            self.assertEqual(picture.size, (gallery["width"], gallery["height"]))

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


class ExitCodesAndHex(unittest.TestCase):
    def test_diff_exits_as_cmp_does(self):
        not_a_module = scratch("not-a-module.gau")
        with open(not_a_module, "w") as f:
            f.write("text\n")
        for args, code in [([GAU, GAU], 0), ([GAU], 2), ([GAU, "--heading", "x", GAU], 2), ([GAU, not_a_module], 2),
                           ([GAU, GAU + ".missing"], 2)]:
            with self.subTest(args=args):
                self.assertEqual(run("diff", *args)[0], code)

    def test_hex_is_written_in_one_style(self):
        outputs = [run(*args)[1] for args in (["inspect", GAU], ["click", "32", "300", GAU], ["check", GAU])]
        self.assertIn("event 0x1007f", outputs[0])
        self.assertIn("event 0x1007f", outputs[1])
        for out in outputs:
            self.assertEqual(re.findall(r"0x[0-9a-fA-F]*[A-F][0-9a-fA-F]*", out), [])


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

    @unittest.skipUnless(HSIBENCH, "hsibench is not built")
    def test_dash_writes_the_animation_to_standard_output(self):
        code, out, err = run_program_binary([HSIBENCH, "fly", FLIGHT, GAU, *HOST, "-o", "-"], timeout=120)
        self.assertEqual(code, 0, err)
        self.assertRegex(err, r"^wrote - \(5 frames, 73 x 86, ")
        animation = Image.open(io.BytesIO(out))
        self.assertEqual((animation.format, animation.size, animation.n_frames > 1), ("WEBP", (73, 86), True))
        self.assertFalse(os.path.exists("-"))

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

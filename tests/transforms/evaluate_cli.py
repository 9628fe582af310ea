"""gaugehost evaluate, run as a user runs it: one state in JSON with the drums'
windows and a flag, the text form, and a non-numeric value refused with one line.

usage: evaluate_cli.py WINE_RUN GAUGEHOST GAU"""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_program  # noqa: E402

WINE_RUN, GAUGEHOST, GAU = sys.argv[1:4]
del sys.argv[1:4]


def run(*args):
    return run_program([WINE_RUN, GAUGEHOST, "evaluate", *args])


class Evaluate(unittest.TestCase):
    def test_state_in_json(self):
        code, out, err = run("--course", "123.4", "--distance", "250", "--var", "44=0", GAU, "--json")
        self.assertEqual(code, 0, err)
        evaluation = json.loads(out)
        self.assertEqual(evaluation["variables"]["45"], 123.4)
        elements = {e["position"]: e for e in evaluation["elements"]}
        self.assertEqual(len(elements), 15)
        units = elements[7]
        self.assertEqual(units["inputs"][0]["varId"], 45)
        self.assertEqual(units["inputs"][0]["result"], 33.999999999999986)
        self.assertAlmostEqual(units["window"]["firstRow"], 102, places=9)
        self.assertAlmostEqual(units["window"]["lastRow"] - units["window"]["firstRow"], 29, places=9)
        self.assertEqual(elements[13]["shows"], 1000, "distance 250: the miles flag in view")
        self.assertEqual(elements[15]["shows"], 1100, "--var 44=0: the GS flag in view")
        bar = elements[4]["inputs"]
        self.assertEqual([i["name"] for i in bar], ["x", "angle"])
        self.assertEqual(bar[0]["value"], bar[0]["result"] * -0.35)

        code, text, err = run("--course", "123.4", GAU)
        self.assertEqual(code, 0, err)
        self.assertIn("transform", text)
        self.assertIn("window shows strip rows 102.00 to 131.00 of 330", text)

    def test_bad_values_one_line_and_no_output(self):
        for args in (["--heading", "north", GAU], ["--var", "45", GAU], [GAU + ".missing"]):
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertNotEqual(code, 0)
                self.assertEqual(out, "")
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertTrue(err.startswith("gaugehost: "), err)


if __name__ == "__main__":
    unittest.main()

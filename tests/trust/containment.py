"""A fault inside a module's own code ends the host with one line naming the code
that faulted and exit 2, never a crash: the install routine (through inspect), a
value transform (through the host library's chain evaluation and through gaugehost
evaluate) and the entry routine
while the module loads. check maps the same modules without running their code.

usage: containment.py WINE_RUN GAUGEHOST PROBE GAU FAULT_INSTALL FAULT_TRANSFORM FAULT_ENTRY"""
import concurrent.futures
import re
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_program  # noqa: E402

WINE_RUN, GAUGEHOST, PROBE, GAU, FAULT_INSTALL, FAULT_TRANSFORM, FAULT_ENTRY = sys.argv[1:8]
del sys.argv[1:8]


def run(*command):
    return run_program([WINE_RUN, *command])


FAULT_LINE = re.compile(r"^gaugehost: the module faulted in (.+): (.+) \(0x[0-9a-f]{8} at 0x[0-9a-f]{8}\)\n$")


class Containment(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        commands = {
            "install": (GAUGEHOST, "inspect", FAULT_INSTALL),
            "transform": (PROBE, FAULT_TRANSFORM),
            "transform, evaluate command": (GAUGEHOST, "evaluate", FAULT_TRANSFORM),
            "entry": (GAUGEHOST, "inspect", FAULT_ENTRY),
            "entry, evaluating": (PROBE, FAULT_ENTRY),
            "shipped": (PROBE, GAU),
            "transform, inspected": (GAUGEHOST, "inspect", FAULT_TRANSFORM),
        }
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            cls.results = dict(zip(commands, pool.map(lambda c: run(*c), commands.values())))
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            cls.checks = list(pool.map(lambda path: run(GAUGEHOST, "check", path),
                                       [FAULT_INSTALL, FAULT_TRANSFORM, FAULT_ENTRY]))

    def test_a_fault_names_the_code_that_faulted(self):
        cases = [
            ("install", "the gauge routine GaugeHeader.onInstall", "access violation"),
            ("transform", "the x input transform of element 1 (SliderElement)", "integer division by zero"),
            ("transform, evaluate command", "the x input transform of element 1 (SliderElement)",
             "integer division by zero"),
            ("entry", "the module's entry routine (loading)", "access violation"),
            ("entry, evaluating", "the module's entry routine (loading)", "access violation"),
        ]
        for name, code_named, fault in cases:
            with self.subTest(name):
                code, out, err = self.results[name]
                self.assertEqual((code, out), (2, ""), err)
                match = FAULT_LINE.match(err)
                self.assertIsNotNone(match, err)
                self.assertEqual(match.groups(), (code_named, fault))

    def test_code_that_does_not_fault_runs_through(self):
        # The probe evaluates the shipped chain, and inspect of the transform fixture
        # installs the gauge without evaluating it: neither meets a fault.
        code, out, err = self.results["shipped"]
        self.assertEqual((code, out, err), (0, "evaluated 14 inputs\n", ""))
        code, out, err = self.results["transform, inspected"]
        self.assertEqual((code, err), (0, ""))
        self.assertIn('Gauge "Faulting"', out)

    def test_check_runs_none_of_the_code(self):
        for path, (code, out, err) in zip([FAULT_INSTALL, FAULT_TRANSFORM, FAULT_ENTRY], self.checks):
            with self.subTest(path):
                self.assertEqual((code, err), (1, ""))
                self.assertEqual(out.splitlines(), [
                    "finding: element 1 (SliderElement), bitmapId: bitmap 400 is missing from the module's resources",
                    "%s: 1 finding(s)" % path,
                ])


if __name__ == "__main__":
    unittest.main()

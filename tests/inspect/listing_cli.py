"""gaugehost inspect, run as a user runs it: the listing of the shipped module in
both forms, checked against an independent reading of the file with pefile, and
bad input of every sort answered by one line on stderr and a non-zero exit.

usage: listing_cli.py WINE_RUN GAUGEHOST GAU PLAIN_DLL ROUTINES_DLL SCRATCH_DIR"""
import json
import os
import struct
import sys
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from json_error import json_error  # noqa: E402
from run_program import run_program  # noqa: E402
from scratch import path_in  # noqa: E402

WINE_RUN, GAUGEHOST, GAU, PLAIN_DLL, ROUTINES_DLL, SCRATCH = sys.argv[1:7]
del sys.argv[1:7]

EXIT_FINDINGS, EXIT_UNUSABLE = 1, 2


def run(*args):
    return run_program([WINE_RUN, GAUGEHOST, *args])


def inspect(*args):
    return run("inspect", *args)


def scratch(name):
    return path_in(SCRATCH, name)


class FileWalk:
    """The shipped module's records found by following its pointers in the file."""

    def __init__(self, path):
        self.pe = pefile.PE(path)
        self.base = self.pe.OPTIONAL_HEADER.ImageBase
        exports = {symbol.name: symbol.address for symbol in self.pe.DIRECTORY_ENTRY_EXPORT.symbols}
        directories = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY
        self.export_directory = directories[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]].VirtualAddress
        self.linkage = exports[b"Linkage"]
        self.imports = exports[b"ImportTable"]
        self.header = self.word(self.linkage + 24) - self.base
        root = self.word(self.header + 8) - self.base
        self.chain = []
        element = self.word(root) - self.base
        while len(self.chain) < 32:
            self.chain.append(element)
            following = self.word(element + 40)
            if following == 0:
                break
            element = self.word(following - self.base) - self.base

    def word(self, rva):
        return self.pe.get_dword_at_rva(rva)

    def offset(self, rva):
        return self.pe.get_offset_from_rva(rva)


class Listing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        run("--help")  # the Wine prefix exists before any output is judged
        cls.walk = FileWalk(GAU)
        code, out, err = inspect(GAU, "--json")
        assert code == 0, (code, err)
        cls.listing = json.loads(out)

    def test_json_agrees_with_the_file(self):
        listing, walk = self.listing, self.walk
        self.assertEqual(listing["linkage"]["offset"], walk.linkage)
        self.assertEqual(listing["linkage"]["moduleId"], 0x13)
        self.assertEqual(listing["linkage"]["gaugeTable"], [walk.header])
        self.assertEqual(listing["imports"], [{"offset": walk.imports, "importId": 15}])
        gauge = listing["gauge"]
        self.assertEqual((gauge["offset"], gauge["name"], gauge["headerVersion"], gauge["designWidth"]),
                         (walk.header, "Dizudoza VOR", 610, 292))
        routines = [walk.word(walk.header + 12 + 4 * i) - walk.base for i in range(7)]
        self.assertEqual(list(gauge["routines"].values()), routines)
        self.assertEqual([element["offset"] for element in listing["chain"]], walk.chain)
        self.assertEqual(len(walk.chain), 15)

    def test_json_chain_failures_mouse_and_exports(self):
        chain = self.listing["chain"]
        self.assertEqual([e["kind"] for e in chain],
                         ["StaticImageElement"] + ["SpriteElement"] * 3 + ["StaticImageElement", "SliderElement"]
                         + ["MovingImageElement"] * 6 + ["IconElement"] * 3)
        self.assertEqual([e["bitmapId"] for e in chain],
                         [200, 300, 500, 600, 700, 400, 800, 800, 800, 900, 800, 800, 1000, 1200, 1100])
        self.assertEqual([e["drawFlags"] for e in chain], [0x4001] + [0x4000] * 3 + [0x4003] * 11)
        self.assertEqual(chain[-1]["next"], None)
        self.assertEqual([e["position"] for e in chain if e["failures"] is None], [5, 7, 8, 9, 10, 11, 12])
        card = chain[1]
        self.assertEqual((card["pivotX"], card["pivotY"]), (145, 197))
        self.assertEqual([i["varId"] for i in card["inputs"]], [0, 0, 81])
        self.assertEqual(chain[6]["inputs"][1]["range"], [0.0, 100.0])
        self.assertEqual(chain[12]["imageCount"], 2)

        lists = self.listing["failureLists"]
        self.assertEqual([[(r["failureId"], r["action"]) for r in l["records"]] for l in lists],
                         [[(11, 1), (1, 1)], [(14, 2)]])
        self.assertEqual([l["usedBy"] for l in lists], [[1, 2], [3, 4, 6, 13, 14, 15]])

        areas = self.listing["mouseAreas"]["entries"]
        self.assertEqual([a["kind"] for a in areas], ["OpenArea", "OpenArea", "ActiveBox", "ActiveBox",
                                                     "CloseArea", "CloseArea"])
        boxes = [(a["x"], a["y"], a["width"], a["height"], a["cursorId"], a["eventId"]) for a in areas[2:4]]
        self.assertEqual(boxes, [(0, 278, 32, 64, 2, 0x1007E), (32, 278, 32, 64, 1, 0x1007F)])
        self.assertTrue(areas[0]["wholeGauge"])
        self.assertEqual((areas[1]["x"], areas[1]["y"], areas[1]["helpId"]), (0, 278, 42022))

        exports = self.listing["exports"]
        self.assertEqual(exports["moduleName"], "Quellar_HSI.gau")
        self.assertEqual([(e["ordinal"], e["name"], e["kind"]) for e in exports["entries"]],
                         [(1, "ImportTable", "data"), (2, "Linkage", "data")])
        self.assertEqual(exports["importDirectory"], {"offset": 0, "size": 0})

    def test_text_says_the_same(self):
        code, out, err = inspect(GAU)
        self.assertEqual((code, err), (0, ""))
        for line in [
            "  moduleId      0x13 (19)",
            "  gaugeTable    +%#x, then null" % self.walk.header,
            'Gauge "Dizudoza VOR", header at +%#x' % self.walk.header,
            "Element chain, in drawing order (15 elements; failures as failure/action)",
            "  2. SpriteElement at +%#x: bitmap 300, placed at (17, 67), pivot (145, 197), drawFlags 0x4000, "
            "failures +%#x (11/1, 1/1)" % (self.walk.chain[1], self.listing["failureLists"][0]["offset"]),
            "  5. StaticImageElement at +%#x: bitmap 700, placed at (89, 139), drawFlags 0x4003, failures null"
            % self.walk.chain[4],
            "      x input: variable 40, transform null, scale -0.35",
            "      2 ActiveBox  columns 0-31, rows 278-341, cursor 2, event mask 0x20200000, event 0x1007e",
            "      3 ActiveBox  columns 32-63, rows 278-341, cursor 1, event mask 0x20200000, event 0x1007f",
            "  @1 ImportTable, data at +%#x" % self.walk.imports,
            "  @2 Linkage, data at +%#x" % self.walk.linkage,
            "Imports: none",
        ]:
            self.assertIn(line + "\n", out)


class BadInput(unittest.TestCase):
    """Each case: one line on stderr naming the fault, nothing on stdout, the agreed exit code."""

    @classmethod
    def setUpClass(cls):
        cls.walk = FileWalk(GAU)
        with open(GAU, "rb") as f:
            cls.shipped = f.read()

    def corrupted(self, name, rva, value):
        data = bytearray(self.shipped)
        struct.pack_into("<I", data, self.walk.offset(rva), value)
        path = scratch(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def expect_error(self, args, code, *fragments):
        for extra in ([], ["--json"]):
            with self.subTest(args=args + extra):
                got, out, err = inspect(*args, *extra)
                self.assertEqual(got, code, err)
                if extra:  # the failure as a document too, saying what the line says
                    self.assertEqual(json.loads(out), json_error(err[:-1], code))
                else:
                    self.assertEqual(out, "")
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("gaugehost: "), err)
                for fragment in fragments:
                    self.assertIn(fragment, err)

    def test_files_that_are_no_module(self):
        text = scratch("notes.gau")
        with open(text, "w") as f:
            f.write("This is a text file, not a gauge module.\n" * 20)
        truncated = scratch("truncated.gau")
        with open(truncated, "wb") as f:
            f.write(self.shipped[:40])
        cases = [
            (scratch("missing.gau"), "cannot open", "no such file"),
            (text, "not a 32-bit Windows DLL", "no MZ header"),
            (truncated, "not a 32-bit Windows DLL", "too short"),
            (GAUGEHOST, "not a 32-bit Windows DLL", "a program, not a library"),
            (PLAIN_DLL, "does not export Linkage (ordinal 2)"),
            (ROUTINES_DLL, "export ImportTable points into code"),
        ]
        for path, *fragments in cases:
            self.expect_error([path], EXIT_UNUSABLE, *fragments)

    def test_pointers_outside_the_image(self):
        outside = 0x7FFF0000
        background = self.walk.chain[0]
        cases = [
            ("gauge-table.gau", self.walk.linkage + 24, "Linkage.gaugeTable[0] points outside the module's image"),
            ("gauge-name.gau", self.walk.header + 4, "GaugeHeader.gaugeName points outside the module's image"),
            ("root-list.gau", self.walk.header + 8, "GaugeHeader.elements points outside the module's image"),
            ("background-next.gau", background + 40, "element 1.next points outside the module's image"),
            ("card-failures.gau", self.walk.chain[1] + 44, "element 2.failures record 0 points outside"),
            ("install-routine.gau", self.walk.header + 16, "GaugeHeader.onInstall points outside the module's image"),
            ("export-name.gau", self.walk.export_directory + 12,
             "the export directory's module name lies outside the module's image"),
        ]
        for name, rva, fragment in cases:
            self.expect_error([self.corrupted(name, rva, outside)], EXIT_UNUSABLE, fragment)

    def test_arguments(self):
        self.expect_error([], EXIT_FINDINGS, "MODULE is required")
        self.expect_error([GAU, "--colour"], EXIT_FINDINGS, "--colour")


if __name__ == "__main__":
    unittest.main()

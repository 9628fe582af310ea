"""gaugehost check, run as a user runs it: the shipped module is clean; each planted
fault in a copy of it is found, named by record and field, with exit 1; files that
are no module are refused in one line with exit 2; the host maps every file itself,
so a module moved off a base the host occupies is checked like any other, damaged
relocations and all, and headers whose sections cannot be placed are refused.

usage: check_cli.py WINE_RUN GAUGEHOST GAU PLAIN_DLL SCRATCH_DIR"""
import json
import os
import struct
import sys
import unittest

WINE_RUN, GAUGEHOST, GAU, PLAIN_DLL, SCRATCH = sys.argv[1:6]
del sys.argv[1:6]

import pefile  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from rebase import rebase, relocation_blocks  # noqa: E402
from run_program import run_all, run_program  # noqa: E402


def run(*args):
    return run_program([WINE_RUN, GAUGEHOST, *args])


class Layout:
    """Offsets of the shipped module's records, from inspect's listing."""

    def __init__(self):
        code, out, err = run("inspect", "--json", GAU)
        assert code == 0, err
        listing = json.loads(out)
        self.header = listing["gauge"]["offset"]
        self.linkage = listing["linkage"]["offset"]
        self.imports = listing["imports"][0]["offset"]
        self.elements = [element["offset"] for element in listing["chain"]]
        self.lists = listing["failureLists"]
        self.mouse = listing["mouseAreas"]["offset"]
        self.pe = pefile.PE(GAU)
        self.base = self.pe.OPTIONAL_HEADER.ImageBase
        with open(GAU, "rb") as f:
            self.data = f.read()

    def element(self, position):
        return self.elements[position - 1]

    def word(self, rva):
        return self.pe.get_dword_at_rva(rva)

    def list_of(self, position):
        """The list that holds the element at `position`: its predecessor's next (or the root list)."""
        if position == 1:
            return self.word(self.header + 8) - self.base
        return self.word(self.element(position - 1) + 40) - self.base

    def copy(self, name, words):
        return self.write(name, self.data, [(self.pe.get_offset_from_rva(rva), "<I", value) for rva, value in words])

    @staticmethod
    def write(name, data, patches):
        """A copy of `data` with each (file offset, struct format, value) packed in."""
        data = bytearray(data)
        for at, form, value in patches:
            struct.pack_into(form, data, at, value & (0xFFFF if form == "<H" else 0xFFFFFFFF))
        path = os.path.join(SCRATCH, name)
        with open(path, "wb") as f:
            f.write(data)
        return path


OUTSIDE = 0x7FFF0000


def planted_faults(m):
    """name, the words to change (offset, value), and the findings expected as (record, field, text)."""
    navigation = m.lists[1]["offset"]
    return [
        ("gauge-table", [(m.linkage + 24, OUTSIDE)],
         [("Linkage", "gaugeTable[0]", "points outside the module's image")]),
        ("no-services", [(m.imports, 3)],
         [("ImportTable", "importId", "has no entry for the host's service table (id 15)")]),
        ("version-and-width", [(m.header, 600), (m.header + 44, 300)],
         [("GaugeHeader", "headerVersion", "is 600, not 610"),
          ("GaugeHeader", "designWidth", "is 300, but the first element's picture, bitmap 200, is 292 px wide")]),
        ("draw-into-data", [(m.header + 32, m.base + m.header)],
         [("GaugeHeader", "onDraw", "does not point into the module's code")]),
        # An unknown kind is reported, and the chain is still followed to its end.
        ("unknown-kind", [(m.element(5), 9), (m.element(13) + 32, m.base + m.linkage)],
         [("element 5", "kind", "is 9, not a known element kind"),
          ("element 13 (IconElement)", "gauge", "does not name the gauge header")]),
        ("cycle", [(m.element(15) + 40, m.base + m.list_of(4))],
         [("element 15 (IconElement)", "next", "leads back to an earlier element: the chain has a cycle")]),
        ("transform-outside", [(m.element(7) + 140, OUTSIDE)],
         [("element 7 (MovingImageElement)", "y input transform", "points outside the module's image")]),
        ("failure-end", [(navigation + 16, 2)],
         [("failure list at +%#x" % navigation, "record 1", "ends the list but its other words are not zero")]),
        ("missing-bitmap", [(m.element(7) + 4, 850)],
         [("element 7 (MovingImageElement)", "bitmapId", "bitmap 850 is missing from the module's resources"),
          ("element 7 (MovingImageElement)", "bitmapId + 3", "bitmap 853 is missing from the module's resources")]),
        ("missing-companion", [(m.element(2) + 4, 200)],
         [("element 2 (SpriteElement)", "bitmapId + 3", "bitmap 203 is missing from the module's resources")]),
        # Strip 300 (256 wide, 256 rows) behind window 303 (258 by 258).
        ("strip-and-window", [(m.element(7) + 4, 300)],
         [("element 7 (MovingImageElement)", "bitmapId + 3",
           "window 303 is 258 px wide and strip 300 256 px: a strip and its window must be of one width"),
          ("element 7 (MovingImageElement)", "bitmapId + 3", "window 303 is taller than its strip 300")]),
        # The stowed glideslope flag 1103, red on black, as a sprite's mask.
        ("mask-colours", [(m.element(2) + 4, 1100)],
         [("bitmap 1103", "pixels", "a mask holds only (0, 0, 0) and (1, 1, 1)")]),
        ("icon-sizes", [(m.element(13) + 4, 800)],
         [("element 13 (IconElement)", "bitmapId + 3",
           "the second image 803 is 23 x 30 and the first 800 23 x 330: an icon's images must be of one size")]),
        ("mouse-unbalanced", [(m.mouse + 4 * 44, 0)],
         [("mouse area list at +%#x" % m.mouse, "entry 4", "ends the list with 2 area(s) still open")]),
        ("mouse-kind", [(m.mouse + 2 * 44, 7)],
         [("mouse area list at +%#x" % m.mouse, "entry 2", "has unknown kind 7")]),
    ]


def moved_modules(m):
    """Copies linked for the host's own base, so that they must be moved and relocated:
    name, bytes, and the fragment of the relocation table's finding (None: clean)."""
    moved = rebase(m.data)
    blocks = relocation_blocks(moved)
    first_entry, = struct.unpack_from("<H", moved, blocks[1][0] + 8)
    return [
        ("moved", moved, [], None),
        ("moved-block-size", moved, [(blocks[0][0] + 4, "<I", 0)], "a relocation block has an impossible size"),
        ("moved-block-page", moved, [(blocks[1][0], "<I", OUTSIDE)], "outside the image"),
        ("moved-entry-type", moved, [(blocks[1][0] + 8, "<H", 0xA000 | first_entry & 0xFFF)], "has type 10"),
    ]


def unplaceable_headers(m):
    """Copies whose headers leave no place for the sections: name, patches, and the reason given."""
    optional_size = m.pe.FILE_HEADER.get_file_offset() + 16
    addresses = [section.get_file_offset() + 12 for section in m.pe.sections]
    return [
        ("no-optional-header", [(optional_size, "<H", 0)], "its optional header is 0 bytes"),
        ("sections-at-zero", [(at, "<I", 0) for at in addresses], "section 1 (.text) starts at 0x0"),
        ("data-at-zero", [(addresses[1], "<I", 0)], "section 2 (.data) starts at 0x0"),
    ]


class Check(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(SCRATCH, exist_ok=True)
        cls.layout = Layout()
        cls.cases = planted_faults(cls.layout)
        paths = [cls.layout.copy(name + ".gau", words) for name, words, _ in cls.cases]
        cls.results = run_all(run, [("check", "--json", path) for path in paths])
        cls.text_results = run_all(run, [("check", path) for path in paths[:2]])

    def test_the_shipped_module_is_clean(self):
        code, out, err = run("check", GAU)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "%s: clean (15 elements, 2 failure lists, 19 bitmaps, mouse area list at +%#x with "
                              "6 entries)\n" % (GAU, self.layout.mouse))
        code, out, err = run("check", "--json", GAU)
        report = json.loads(out)
        self.assertEqual((code, report["clean"], report["findings"]), (0, True, []))
        self.assertEqual(report["bitmaps"], [200, 300, 303, 400, 500, 503, 600, 603, 700, 800, 803, 900, 903,
                                             1000, 1003, 1100, 1103, 1200, 1203])
        self.assertEqual(report["mouseAreaList"], {"offset": self.layout.mouse, "entries": 6})

    def test_planted_faults_are_found_by_record_and_field(self):
        for (name, _, expected), (code, out, err) in zip(self.cases, self.results):
            with self.subTest(name):
                self.assertEqual((code, err), (1, ""))
                findings = json.loads(out)["findings"]
                got = [(f["record"], f["field"]) for f in findings]
                self.assertEqual(got, [(record, field) for record, field, _ in expected], findings)
                for finding, (_, _, text) in zip(findings, expected):
                    self.assertIn(text, finding["message"])

    def test_findings_as_text(self):
        (code, out, err), expected = self.text_results[0], self.cases[0][2][0]
        self.assertEqual((code, err), (1, ""))
        self.assertEqual(out.splitlines(), [
            "finding: Linkage, gaugeTable[0]: %s (%#x)" % (expected[2], OUTSIDE),
            "%s: 1 finding(s)" % os.path.join(SCRATCH, "gauge-table.gau"),
        ])

    def test_a_library_without_the_records(self):
        code, out, err = run("check", PLAIN_DLL)
        self.assertEqual((code, err), (1, ""))
        self.assertIn("finding: exports, ordinal 1: refers to code where the ImportTable record belongs\n", out)
        self.assertIn("finding: exports, ordinal 2: Linkage is not exported\n", out)

    def test_moved_modules_with_whole_or_damaged_relocations(self):
        cases = moved_modules(self.layout)
        paths = [Layout.write(name + ".gau", data, patches) for name, data, patches, _ in cases]
        results = run_all(run, [("check", path) if fragment is None else ("check", "--json", path)
                           for (_, _, _, fragment), path in zip(cases, paths)])
        for (name, _, _, fragment), path, (code, out, err) in zip(cases, paths, results):
            with self.subTest(name):
                if fragment is None:
                    # Relocated by the host's own code: the same records, lists and bitmaps as at home.
                    self.assertEqual((code, err), (0, ""))
                    self.assertEqual(out, "%s: clean (15 elements, 2 failure lists, 19 bitmaps, mouse area list "
                                          "at +%#x with 6 entries)\n" % (path, self.layout.mouse))
                    continue
                self.assertEqual((code, err), (1, ""))
                findings = json.loads(out)["findings"]
                relocation = [f["message"] for f in findings if (f["record"], f["field"]) == ("relocation table",
                                                                                            "entries")]
                self.assertEqual(len(relocation), 1, findings)
                self.assertIn(fragment, relocation[0])

    def test_headers_that_leave_no_place_for_the_sections(self):
        cases = unplaceable_headers(self.layout)
        paths = [Layout.write(name + ".gau", self.layout.data, patches) for name, patches, _ in cases]
        jobs = [(command, path) for path in paths for command in ("check", "inspect")]
        for (command, path), (code, out, err) in zip(jobs, run_all(run, jobs)):
            reason = cases[paths.index(path)][2]
            with self.subTest(command=command, module=os.path.basename(path)):
                self.assertEqual((code, out), (2, ""))
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("gaugehost: '%s' is not a 32-bit Windows DLL: " % path), err)
                self.assertIn(reason, err)

    def test_unusable_files_and_bad_arguments(self):
        text = os.path.join(SCRATCH, "notes.gau")
        with open(text, "w") as f:
            f.write("not a module\n" * 100)
        cases = [
            (["check", os.path.join(SCRATCH, "missing.gau")], 2, "cannot open"),
            (["check", text], 2, "no MZ header"),
            (["check", GAUGEHOST], 2, "a program, not a library"),
            (["check"], 1, "MODULE is required"),
            (["check", GAU, "--fix"], 1, "--fix"),
        ]
        for (args, expected, fragment), (code, out, err) in zip(cases, run_all(run, [c[0] for c in cases])):
            with self.subTest(args):
                self.assertEqual((code, out), (expected, ""))
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("gaugehost: ") and fragment in err, err)


if __name__ == "__main__":
    unittest.main()

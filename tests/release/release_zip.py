"""The release step's package: the zip, named with the project's version, holds in
one folder of that name exactly the shipped module, the pilots' README, the
history of changes, the licence, a PNG preview of the instrument and SHA256SUMS
that match them, every entry dated as asked (the release commit's date); README,
changes and licence in plain ASCII with CR LF line ends; the same inputs give the
same zip; bad input leaves no release behind.

usage: release_zip.py WINE_RUN GAUGEHOST GAU PACKAGER README CHANGES LICENSE VERSION PLAIN_DLL SCRATCH_DIR"""
import hashlib
import io
import os
import re
import sys
import time
import unittest
import zipfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_program  # noqa: E402
from scratch import emptied_folder  # noqa: E402

WINE_RUN, GAUGEHOST, GAU, PACKAGER, README, CHANGES, LICENSE, VERSION, PLAIN_DLL, SCRATCH = sys.argv[1:11]
del sys.argv[1:11]
FOLDER = "Quellar_HSI-%s" % VERSION
ZIP = FOLDER + ".zip"
FILES = ["Quellar_HSI.gau", "README.txt", "CHANGES.txt", "LICENSE.txt", "preview.png", "SHA256SUMS"]
DATE = 1797687317  # 2026-12-19 13:35:17 UTC, a release commit's time (odd seconds: a zip keeps even ones)


def run(command):
    return run_program(command, timeout=120)


def package(out, gau=GAU, preview=None, readme=README, changes=CHANGES, licence=LICENSE, date=DATE):
    return run(["/usr/bin/python3", PACKAGER, "--gau", gau, "--readme", readme, "--changes", changes,
                "--license", licence, "--preview", preview or Release.preview, "--date", str(date), "--out", out])


def member(archive, name):
    return archive.read(FOLDER + "/" + name)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Release(unittest.TestCase):
    preview = None

    @classmethod
    def setUpClass(cls):
        emptied_folder(SCRATCH)
        cls.preview = os.path.join(SCRATCH, "preview.png")
        code, _, err = run([WINE_RUN, GAUGEHOST, "render", "-o", cls.preview, "--heading", "30", "--course", "55",
                            "--distance", "12", GAU])
        assert code == 0, err
        cls.dist = os.path.join(SCRATCH, "dist")
        cls.result = package(cls.dist)
        cls.zip_data = read(os.path.join(cls.dist, ZIP))

    def test_the_zip_holds_the_module_readme_licence_preview_and_sums(self):
        code, out, err = self.result
        self.assertEqual((code, err), (0, ""))
        self.assertIn(ZIP, out)
        self.assertEqual(sorted(os.listdir(self.dist)), [ZIP, ZIP + ".sha256"])
        archive = zipfile.ZipFile(io.BytesIO(self.zip_data))
        self.assertIsNone(archive.testzip())
        self.assertEqual(archive.namelist(), [FOLDER + "/"] + [FOLDER + "/" + name for name in FILES])
        self.assertTrue(archive.getinfo(FOLDER + "/").is_dir())
        self.assertEqual(member(archive, "Quellar_HSI.gau"), read(GAU))

        sums = {}
        for line in member(archive, "SHA256SUMS").decode().splitlines():
            digest, name = line.split("  ")
            sums[name] = digest
        self.assertEqual(sums, {name: hashlib.sha256(member(archive, name)).hexdigest() for name in FILES[:-1]})
        with open(os.path.join(self.dist, ZIP + ".sha256")) as f:
            self.assertEqual(f.read(), "%s  %s\n" % (hashlib.sha256(self.zip_data).hexdigest(), ZIP))

        picture = Image.open(io.BytesIO(member(archive, "preview.png")))
        self.assertEqual((picture.format, picture.size), ("PNG", (292, 342)))

    def test_every_entry_is_dated_from_the_release_commit(self):
        stamp = time.gmtime(DATE - DATE % 2)[:6]
        for info in zipfile.ZipFile(io.BytesIO(self.zip_data)).infolist():
            self.assertEqual(info.date_time, stamp, info.filename)

    def test_readme_changes_and_licence_are_ascii_with_crlf_line_ends(self):
        archive = zipfile.ZipFile(io.BytesIO(self.zip_data))
        for name, source in [("README.txt", README), ("CHANGES.txt", CHANGES), ("LICENSE.txt", LICENSE)]:
            with self.subTest(name):
                data = member(archive, name)
                data.decode("ascii")
                self.assertTrue(data.endswith(b"\r\n"))
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
                self.assertEqual(data.count(b"\r"), data.count(b"\r\n"))
                if name != "README.txt":
                    self.assertEqual(data.replace(b"\r\n", b"\n"), read(source).replace(b"\r\n", b"\n"))
        licence = member(archive, "LICENSE.txt").decode()
        self.assertTrue(licence.startswith("MIT License\r\n"))
        self.assertIn("Copyright (c) 2026 the Quellar HSI authors", licence)

    def test_readme_names_the_version_and_tells_what_a_pilot_needs(self):
        readme = member(zipfile.ZipFile(io.BytesIO(self.zip_data)), "README.txt").decode().replace("\r\n", "\n")
        self.assertNotIn("@VERSION@", readme)
        self.assertIn("\nVersion %s.\n" % VERSION, readme)
        self.assertIn(ZIP + ".sha256", readme)
        sections = re.findall(r"^(.+)\n-+\n", readme, re.MULTILINE)
        self.assertEqual(sections, ["What the instrument shows", "What a dot is worth", "Which signals drive it",
                                    "Installing", "Removing the gauge", "The BRG knob", "Requirements",
                                    "Troubleshooting", "Checking the hashes", "Licence"])
        for text in ["aircraft's panel folder", "Quellar_HSI!Dizudoza VOR", "292 x 342",
                     "left\nhalf turns the course down 1 degree", "right half turns it up 1\ndegree",
                     "from 0, a click down gives 359; from 359, a\nclick up gives 0", "32-bit gauge modules",
                     "The gauge does not show:", "sha256sum -c SHA256SUMS", "MILES", "BEARING", "NAV", "GS",
                     "CHANGES.txt", "delete the line that adds\n   Quellar_HSI!Dizudoza VOR",
                     "Delete Quellar_HSI.gau from the aircraft's panel folder", "one dot is about\n  5 degrees",
                     "one\n  dot is about 1.25 degrees", "thin red slivers", "flags, stowed",
                     "units) drum rolls continuously"]:
            self.assertIn(text, readme)

    def test_changes_have_an_entry_for_each_version_from_1_0_0(self):
        changes = member(zipfile.ZipFile(io.BytesIO(self.zip_data)), "CHANGES.txt").decode().replace("\r\n", "\n")
        versions = re.findall(r"^## (\d+\.\d+\.\d+) \(\d{4}-\d\d-\d\d\)$", changes, re.MULTILINE)
        self.assertEqual(versions[0], VERSION, "the newest first")
        major, minor, _ = map(int, VERSION.split("."))
        self.assertEqual(versions, ["%d.%d.0" % (major, m) for m in range(minor, -1, -1)])

    def test_the_same_inputs_give_the_same_zip(self):
        again = os.path.join(SCRATCH, "again")
        code, _, err = package(again)
        self.assertEqual(code, 0, err)
        self.assertEqual(read(os.path.join(again, ZIP)), self.zip_data)
        later = os.path.join(SCRATCH, "later")
        code, _, err = package(later, date=DATE + 86400)
        self.assertEqual(code, 0, err)
        self.assertNotEqual(read(os.path.join(later, ZIP)), self.zip_data, "the date is in the zip")

    def test_bad_input_leaves_no_release(self):
        text = os.path.join(SCRATCH, "notes.txt")
        with open(text, "w") as f:
            f.write("no picture\n")
        truncated = os.path.join(SCRATCH, "truncated.gau")
        with open(truncated, "wb") as f:
            f.write(read(GAU)[:200])
        cases = [
            ({"gau": os.path.join(SCRATCH, "missing.gau")}, "cannot read the module"),
            ({"preview": os.path.join(SCRATCH, "missing.png")}, "cannot read the preview"),
            ({"licence": os.path.join(SCRATCH, "missing")}, "cannot read the licence"),
            ({"preview": text}, "is not a PNG picture"),
            ({"gau": README}, "is not a Windows module"),
            ({"gau": truncated}, "is not a Windows module"),
            ({"gau": PLAIN_DLL}, "has no version block"),
            ({"readme": text}, "does not name the version"),
            ({"changes": os.path.join(SCRATCH, "missing.md")}, "cannot read the history of changes"),
            ({"changes": text}, "has no entry for version " + VERSION),
            ({"date": "yesterday"}, "--date 'yesterday' is not a whole number of seconds"),
            ({"date": 0}, "--date 0 lies outside the years 1980 to 2107"),
        ]
        for arguments, fragment in cases:
            with self.subTest(fragment):
                fresh = os.path.join(SCRATCH, "fresh")
                code, out, err = package(fresh, **arguments)
                self.assertEqual((code, out), (1, ""))
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn(fragment, err)
                self.assertFalse(os.path.exists(fresh))
                # An earlier release stays as it was.
                code, _, _ = package(self.dist, **arguments)
                self.assertEqual(code, 1)
                self.assertEqual(read(os.path.join(self.dist, ZIP)), self.zip_data)
        self.assertEqual([name for name in os.listdir(SCRATCH) if name.startswith(".dist-")], [])


if __name__ == "__main__":
    unittest.main()

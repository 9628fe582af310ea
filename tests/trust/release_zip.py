"""The release step's package: the zip holds exactly the shipped module, the pilots'
README, a PNG preview of the instrument and SHA256SUMS that match them; the same
inputs give the same zip; bad input leaves no release behind.

usage: release_zip.py WINE_RUN GAUGEHOST GAU PACKAGER README SCRATCH_DIR"""
import hashlib
import io
import os
import shutil
import sys
import unittest
import zipfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_program  # noqa: E402

WINE_RUN, GAUGEHOST, GAU, PACKAGER, README, SCRATCH = sys.argv[1:7]
del sys.argv[1:7]


def run(command):
    return run_program(command, timeout=120)


def package(out, gau=GAU, preview=None):
    return run(["/usr/bin/python3", PACKAGER, "--gau", gau, "--readme", README,
                "--preview", preview or Release.preview, "--out", out])


class Release(unittest.TestCase):
    preview = None

    @classmethod
    def setUpClass(cls):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        os.makedirs(SCRATCH)
        cls.preview = os.path.join(SCRATCH, "preview.png")
        code, _, err = run([WINE_RUN, GAUGEHOST, "render", "-o", cls.preview, "--heading", "30", "--course", "55",
                            "--distance", "12", GAU])
        assert code == 0, err
        cls.dist = os.path.join(SCRATCH, "dist")
        cls.result = package(cls.dist)
        with open(os.path.join(cls.dist, "Quellar_HSI.zip"), "rb") as f:
            cls.zip_data = f.read()

    def test_the_zip_holds_the_module_readme_preview_and_sums(self):
        code, out, err = self.result
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(sorted(os.listdir(self.dist)), ["Quellar_HSI.zip", "Quellar_HSI.zip.sha256"])
        archive = zipfile.ZipFile(io.BytesIO(self.zip_data))
        self.assertIsNone(archive.testzip())
        self.assertEqual(archive.namelist(), ["Quellar_HSI.gau", "README.txt", "preview.png", "SHA256SUMS"])
        with open(GAU, "rb") as f:
            self.assertEqual(archive.read("Quellar_HSI.gau"), f.read())

        sums = {}
        for line in archive.read("SHA256SUMS").decode().splitlines():
            digest, name = line.split("  ")
            sums[name] = digest
        self.assertEqual(sums, {name: hashlib.sha256(archive.read(name)).hexdigest()
                                for name in ["Quellar_HSI.gau", "README.txt", "preview.png"]})
        with open(os.path.join(self.dist, "Quellar_HSI.zip.sha256")) as f:
            self.assertEqual(f.read(), "%s  Quellar_HSI.zip\n" % hashlib.sha256(self.zip_data).hexdigest())

        picture = Image.open(io.BytesIO(archive.read("preview.png")))
        self.assertEqual((picture.format, picture.size), ("PNG", (292, 342)))

        readme = archive.read("README.txt").decode()
        for text in ["gauge00=Quellar_HSI!Dizudoza VOR, 0, 0, 292, 342", "panel.cfg", "panel folder", "BRG",
                     "left half", "right half", "MILES", "BEARING", "NAV", "GS"]:
            self.assertIn(text, readme)

    def test_the_same_inputs_give_the_same_zip(self):
        again = os.path.join(SCRATCH, "again")
        code, _, err = package(again)
        self.assertEqual(code, 0, err)
        with open(os.path.join(again, "Quellar_HSI.zip"), "rb") as f:
            self.assertEqual(f.read(), self.zip_data)
        for info in zipfile.ZipFile(io.BytesIO(self.zip_data)).infolist():
            self.assertEqual(info.date_time, (1980, 1, 1, 0, 0, 0))

    def test_bad_input_leaves_no_release(self):
        text = os.path.join(SCRATCH, "notes.txt")
        with open(text, "w") as f:
            f.write("no picture\n")
        cases = [
            ({"gau": os.path.join(SCRATCH, "missing.gau")}, "cannot read the module"),
            ({"preview": os.path.join(SCRATCH, "missing.png")}, "cannot read the preview"),
            ({"preview": text}, "is not a PNG picture"),
            ({"gau": README}, "is not a Windows module"),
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
                with open(os.path.join(self.dist, "Quellar_HSI.zip"), "rb") as f:
                    self.assertEqual(f.read(), self.zip_data)
        self.assertEqual([name for name in os.listdir(SCRATCH) if name.startswith(".dist-")], [])


if __name__ == "__main__":
    unittest.main()

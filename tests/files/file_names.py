"""gaugehost opens and writes files by their Unicode names and prints them as they
are: a module and an output with Greek and CJK names are the files read and
written, never the look-alike beside them that the ANSI code page would map them
to; names Windows reads as devices are refused; an output path that cannot be
written leaves no file, partial or whole. What it prints is UTF-8 with LF line
ends, in text and JSON, on stdout and stderr.

usage: file_names.py WINE_RUN GAUGEHOST GAU SCRATCH_DIR"""
import json
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_all, run_program_binary  # noqa: E402
from scratch import fresh_folder  # noqa: E402

WINE_RUN, GAUGEHOST, GAU, SCRATCH = sys.argv[1:5]
del sys.argv[1:5]

DECOY = b"a decoy: not a gauge module, and no picture either\n"


def run(*args):
    """(exit code, stdout, stderr) as bytes."""
    return run_program_binary([WINE_RUN, GAUGEHOST, *args], binary_stderr=True)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def copy_module(path):
    shutil.copyfile(GAU, path)


class UnicodeNames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        run("--help")  # the Wine prefix exists before anything is judged
        cls.folder = fresh_folder(SCRATCH, "unicode")
        cls.greek = os.path.join(cls.folder, "gΩ.gau")
        cls.cjk = os.path.join(cls.folder, "計器.gau")
        copy_module(cls.greek)
        copy_module(cls.cjk)
        write(os.path.join(cls.folder, "gO.gau"), DECOY)  # what best-fit mapping makes of gΩ.gau
        cls.outputs = os.path.join(cls.folder, "out")
        os.makedirs(cls.outputs)
        cls.omega = os.path.join(cls.outputs, "Ωmega.png")
        cls.picture = os.path.join(cls.outputs, "画像.png")
        write(os.path.join(cls.outputs, "Omega.png"), DECOY)
        cls.results = run_all(run, [
            ("inspect", cls.greek),
            ("inspect", "--json", cls.cjk),
            ("render", "-o", cls.omega, cls.greek),
            ("render", "-o", cls.picture, cls.cjk),
            ("inspect", os.path.join(cls.folder, "missing-Ωμέγα.gau")),
        ])

    def test_modules_are_read_by_their_own_names(self):
        code, out, err = self.results[0]
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(out.split(b"\n")[0], self.greek.encode("utf-8"))
        code, out, err = self.results[1]
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(json.loads(out.decode("utf-8"))["module"], self.cjk)

    def test_outputs_are_written_under_their_own_names(self):
        for (code, out, err), path in zip(self.results[2:4], (self.omega, self.picture)):
            with self.subTest(path):
                self.assertEqual((code, err), (0, b""))
                self.assertEqual(out, b"wrote " + path.encode("utf-8") + b" (292 x 342)\n")
                self.assertEqual(read(path)[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(read(os.path.join(self.outputs, "Omega.png")), DECOY)
        self.assertEqual(sorted(os.listdir(self.outputs)), sorted(["Omega.png", "Ωmega.png", "画像.png"]))

    def test_a_missing_module_is_named_as_it_was_given(self):
        code, out, err = self.results[4]
        self.assertEqual((code, out), (2, b""))
        self.assertEqual(err, ("gaugehost: cannot open '%s': no such file (Windows error 2)\n" %
                               os.path.join(self.folder, "missing-Ωμέγα.gau")).encode("utf-8"))

    def test_text_and_json_are_utf8_with_lf_line_ends(self):
        for code, out, err in self.results:
            for stream in (out, err):
                self.assertNotIn(b"\r", stream.replace(b"\x89PNG\r\n", b""))
                stream.decode("utf-8")


class Devices(unittest.TestCase):
    def test_device_names_are_refused_as_such(self):
        folder = fresh_folder(SCRATCH, "devices")
        names = ["nul", "NUL.gau", "con.png", "aux.tar.gz", "prn", "com1.gau", "COM9", "lpt1.png", "Lpt9.x",
                 "nul .gau", "conin$"]
        commands = [("inspect", os.path.join(folder, name)) for name in names]
        # A picture's name ends in .png, or it is refused for that before its folder is looked at.
        pictures = [name if name.endswith(".png") else name + ".png" for name in names]
        commands += [("render", "-o", os.path.join(folder, name), GAU) for name in pictures]
        commands += [("inspect", "\\\\.\\pipe\\gauge")]
        for command, (code, out, err) in zip(commands, run_all(run, commands)):
            with self.subTest(command=command):
                self.assertNotEqual(code, 0)
                self.assertEqual(out, b"")
                self.assertEqual(err.count(b"\n"), 1, err)
                self.assertTrue(b"is the name of a device, not of a file" in err or b"is a device path" in err, err)
        self.assertEqual(os.listdir(folder), [])


class Paths(unittest.TestCase):
    def test_a_path_that_cannot_be_written_leaves_no_file(self):
        folder = fresh_folder(SCRATCH, "unwritable")
        too_long_name = os.path.join(folder, "x" * 300 + ".png")  # longer than any file system takes
        code, out, err = run("render", "-o", too_long_name, GAU)
        self.assertEqual((code, out), (1, b""))
        self.assertRegex(err.decode(), r"^gaugehost: cannot write '.*': the name is too long \(304 characters; at most 255\)\n$")
        self.assertEqual(os.listdir(folder), [])

    def test_a_long_path_is_written(self):
        # Over 260 characters in all, each part within what the file system takes.
        folder = fresh_folder(SCRATCH, "long")
        deep = os.path.join(folder, "d" * 120, "e" * 120)
        os.makedirs(deep)
        out_path = os.path.join(deep, "p" * 40 + ".png")
        self.assertGreater(len(out_path), 300)
        code, out, err = run("render", "-o", out_path, GAU)
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(os.listdir(deep), [os.path.basename(out_path)])


if __name__ == "__main__":
    unittest.main(verbosity=2)

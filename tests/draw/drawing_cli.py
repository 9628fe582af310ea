"""gaugehost render, click and gallery, run as a user runs them: the pictures they
write, what a click reports, and bad input answered by one line on stderr, a
non-zero exit and no file (whole or partial) under the name asked for.

usage: drawing_cli.py WINE_RUN GAUGEHOST GAU SCRATCH_DIR"""
import os
import sys
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_program  # noqa: E402
from scratch import fresh_folder  # noqa: E402

WINE_RUN, GAUGEHOST, GAU, SCRATCH = sys.argv[1:5]
del sys.argv[1:5]


def run(*args):
    return run_program([WINE_RUN, GAUGEHOST, *args])


class Pictures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        run("--help")  # the Wine prefix exists before any output is judged

    def test_render_writes_a_design_size_png_and_nothing_else(self):
        folder = fresh_folder(SCRATCH, "render")
        out = os.path.join(folder, "state.png")
        code, stdout, stderr = run("render", "--heading", "90", "-o", out, GAU)
        self.assertEqual((code, stderr), (0, ""))
        self.assertIn("state.png", stdout)
        with Image.open(out) as picture:
            self.assertEqual(picture.size, (292, 342))
            rgb = picture.convert("RGB")
            # The knob's slate face is drawn at the bottom left.
            r, g, b = rgb.getpixel((32, 330))
            self.assertTrue(50 < r < 100 and 50 < b < 110, (r, g, b))
        self.assertEqual(os.listdir(folder), ["state.png"])

    def test_render_scales_to_the_panel_size_asked_for(self):
        folder = fresh_folder(SCRATCH, "size")
        for size in ("146x171", "584x684"):
            out = os.path.join(folder, size + ".png")
            code, _, stderr = run("render", "--size", size, "-o", out, GAU)
            self.assertEqual((code, stderr), (0, ""), size)
            with Image.open(out) as picture:
                self.assertEqual("%dx%d" % picture.size, size)

    def test_render_applies_clicks_in_order(self):
        out = os.path.join(fresh_folder(SCRATCH, "clicks"), "clicked.png")
        code, stdout, stderr = run("render", "--course", "0", "--click", "10,300", "--click", "40,300",
                                   "--click", "10,300", "--click", "10,300", "-o", out, GAU)
        self.assertEqual((code, stderr), (0, ""))
        lines = stdout.splitlines()
        self.assertIn("course 0 -> 359", lines[0])
        self.assertIn("course 359 -> 0", lines[1])
        self.assertIn("course 0 -> 359", lines[2])
        self.assertIn("course 359 -> 358", lines[3])

    def test_click_reports_area_cursor_help_event_and_course(self):
        cases = [
            (("31", "300"), "box 2 in area 1, cursor 2, help 42022, event 0x1007e: course 55 -> 54"),
            (("32", "300"), "box 3 in area 1, cursor 1, help 42022, event 0x1007f: course 55 -> 56"),
            (("64", "300"), "no mouse area"),
            (("31", "277"), "no mouse area"),
        ]
        for (x, y), expected in cases:
            code, stdout, stderr = run("click", x, y, GAU)
            self.assertEqual((code, stderr), (0, ""), (x, y))
            self.assertEqual(stdout.strip(), "click (%s, %s): %s" % (x, y, expected))

    def test_gallery_writes_one_grid_picture(self):
        out = os.path.join(fresh_folder(SCRATCH, "gallery"), "gallery.png")
        code, stdout, stderr = run("gallery", "-o", out, GAU)
        self.assertEqual((code, stderr), (0, ""))
        self.assertIn("24 states", stdout)
        with Image.open(out) as picture:
            width, height = picture.size
            self.assertGreaterEqual(width, 5 * 292)
            self.assertGreaterEqual(height, 5 * 342)


class BadInput(unittest.TestCase):
    def check_refused(self, args, out, folder):
        code, stdout, stderr = run(*args)
        self.assertNotEqual(code, 0, args)
        self.assertEqual(len(stderr.splitlines()), 1, (args, stderr))
        self.assertTrue(stderr.startswith("gaugehost: "), stderr)
        self.assertFalse(os.path.isfile(out), args)
        leftovers = [name for name in os.listdir(folder) if ".partial" in name]
        self.assertEqual(leftovers, [], args)
        return stderr

    def test_bad_arguments_and_paths(self):
        folder = fresh_folder(SCRATCH, "bad")
        out = os.path.join(folder, "out.png")
        not_a_module = os.path.join(folder, "text.gau")
        with open(not_a_module, "w") as text:
            text.write("not a module\n")
        cases = [
            ["render", "--bogus", "-o", out, GAU],
            ["render", "--heading", "north", "-o", out, GAU],
            ["render", "--distance", "12.5nm", "-o", out, GAU],
            ["render", "--var", "45", "-o", out, GAU],
            ["render", "--click", "10;300", "-o", out, GAU],
            ["render", "--click", "ten,300", "-o", out, GAU],
            ["render", "--size", "0x171", "-o", out, GAU],
            ["render", "--size", "big", "-o", out, GAU],
            ["render", GAU],
            ["render", "-o", out, os.path.join(folder, "missing.gau")],
            ["render", "-o", out, not_a_module],
            ["click", "left", "300", GAU],
            ["click", "31", GAU],
            # Empty or malformed numbers are no numbers.
            ["click", "", "300", GAU],
            ["click", "31", " 300", GAU],
            ["click", "31", "3e2", GAU],
            ["click", "31", "99999999999", GAU],
            ["render", "--heading", "", "-o", out, GAU],
            ["render", "--heading", " 5", "-o", out, GAU],
            ["render", "--var", "45=", "-o", out, GAU],
            ["render", "--var", "=5", "-o", out, GAU],
            ["render", "--click", ",300", "-o", out, GAU],
            ["render", "--time-limit", "0", "-o", out, GAU],
            ["render", "--time-limit", "", "-o", out, GAU],
            ["gallery", "--size", "0x10", "-o", out, GAU],
        ]
        for args in cases:
            with self.subTest(args=args):
                self.check_refused(args, out, folder)

    def test_unwritable_output(self):
        folder = fresh_folder(SCRATCH, "unwritable")
        a_folder = os.path.join(folder, "a-folder.png")  # named as a picture, so only its being a folder stops it
        os.mkdir(a_folder)
        for target in (os.path.join(folder, "no-such-folder", "out.png"), a_folder):
            for command in ("render", "gallery"):
                with self.subTest(command=command, target=target):
                    stderr = self.check_refused([command, "-o", target, GAU], os.path.join(folder, "out.png"),
                                                folder)
                    self.assertIn("cannot write", stderr)
        self.assertEqual(os.listdir(folder), ["a-folder.png"])
        self.assertEqual(os.listdir(a_folder), [])

    def test_a_failed_render_leaves_an_existing_file_as_it_was(self):
        folder = fresh_folder(SCRATCH, "kept")
        out = os.path.join(folder, "kept.png")
        with open(out, "w") as old:
            old.write("the earlier picture")
        code, _, _ = run("render", "-o", out, os.path.join(folder, "missing.gau"))
        self.assertNotEqual(code, 0)
        with open(out) as kept:
            self.assertEqual(kept.read(), "the earlier picture")
        self.assertEqual(os.listdir(folder), ["kept.png"])


if __name__ == "__main__":
    unittest.main(verbosity=2)

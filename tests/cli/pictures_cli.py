"""The pictures that designers ask for, through the command: render --areas outlines
each mouse box where the list puts it, gallery takes state options and --size, and
diff finds no difference between a module and itself but finds a repainted bitmap
in exactly the states that show it. Bad input to the new options: one line, a
non-zero exit and no file.

usage: pictures_cli.py WINE_RUN GAUGEHOST GAU SCRATCH_DIR"""
import json
import os
import sys
import unittest

import pefile
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_program  # noqa: E402
from scratch import emptied_folder  # noqa: E402

WINE_RUN, GAUGEHOST, GAU, SCRATCH = sys.argv[1:5]
del sys.argv[1:5]
BOX, AREA = (255, 0, 220), (0, 230, 255)
GS_FLAG = 1100  # the GS flag in view: element 15 shows it while the glideslope signal is lost


def run(*args):
    return run_program([WINE_RUN, GAUGEHOST, *args], timeout=120)


def scratch(name):
    return os.path.join(SCRATCH, name)


def setUpModule():
    emptied_folder(SCRATCH)


def repainted_copy(path, bitmap_id):
    """A copy of the module whose bitmap `bitmap_id` has every pixel set to its
    palette's brightest colour (an 8-bit bitmap: info header, 256 colours, rows)."""
    pe = pefile.PE(GAU)
    bitmaps = next(e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == pefile.RESOURCE_TYPE["RT_BITMAP"])
    entry = next(e for e in bitmaps.directory.entries if e.id == bitmap_id)
    data = entry.directory.entries[0].data.struct
    start = pe.get_offset_from_rva(data.OffsetToData)
    pe.close()
    with open(GAU, "rb") as f:
        module = bytearray(f.read())
    palette = module[start + 40:start + 40 + 1024]
    brightest = max(range(256), key=lambda i: sum(palette[4 * i:4 * i + 3]))
    for i in range(start + 40 + 1024, start + data.Size):
        module[i] = brightest
    with open(path, "wb") as f:
        f.write(module)
    return path


class Overlay(unittest.TestCase):
    def test_box_edges_lie_where_the_areas_are(self):
        code, out, err = run("inspect", GAU, "--json")
        self.assertEqual(code, 0, err)
        boxes = [a for a in json.loads(out)["mouseAreas"]["entries"] if a["kind"] == "ActiveBox"]
        self.assertEqual(len(boxes), 2)
        target = scratch("areas.png")
        code, out, err = run("render", "--areas", "-o", target, GAU)
        self.assertEqual(code, 0, err)
        picture = Image.open(target).convert("RGB")
        plain = scratch("plain.png")
        self.assertEqual(run("render", "-o", plain, GAU)[0], 0)
        without = Image.open(plain).convert("RGB")
        for box in boxes:
            left, top = box["x"], box["y"]
            right, bottom = left + box["width"] - 1, top + box["height"] - 1
            with self.subTest(box=box["entry"]):
                for x, y in [(left, top), (right, top), (left, bottom), (right, bottom),
                             ((left + right) // 2, top), ((left + right) // 2, bottom), (left, (top + bottom) // 2)]:
                    self.assertEqual(picture.getpixel((x, y)), BOX, (x, y))
                # The artwork shows just outside the box and in its lower middle, below the labels.
                self.assertEqual(picture.getpixel((left + 5, top - 1)), without.getpixel((left + 5, top - 1)))
                self.assertEqual(picture.getpixel((left + 10, bottom - 8)), without.getpixel((left + 10, bottom - 8)))
                labelled = [picture.getpixel((x, y)) for x in range(left + 1, right) for y in range(top + 1, top + 32)]
                self.assertGreater(labelled.count(BOX), 20, "the cursor and event written inside")
        self.assertEqual(picture.getpixel((100, 100)), without.getpixel((100, 100)))

    def test_gallery_takes_the_state_and_the_size(self):
        small, north = scratch("small.png"), scratch("north.png")
        self.assertEqual(run("gallery", "--size", "73x86", "-o", small, GAU)[0], 0)
        # 5 columns of 73 + 10, rows of 86 + 28 caption, 10 around: 24 states in 5 rows.
        self.assertEqual(Image.open(small).size, (5 * 83 + 10, 5 * 114 + 10))
        default = scratch("default.png")
        self.assertEqual(run("gallery", "-o", default, GAU)[0], 0)
        code, out, err = run("gallery", "--distance", "150", "-o", north, GAU)
        self.assertEqual(code, 0, err)
        # The first state (heading 0) keeps the base's distance: its miles drums differ.
        first = (10, 10, 10 + 292, 10 + 342)
        a, b = Image.open(default).convert("RGB").crop(first), Image.open(north).convert("RGB").crop(first)
        self.assertNotEqual(list(a.getdata()), list(b.getdata()))

    def test_bad_input_to_the_new_options(self):
        cases = [
            (["gallery", "--size", "0x10", "-o", scratch("bad1.png"), GAU], "bad1.png"),
            (["gallery", "--heading", "north", "-o", scratch("bad2.png"), GAU], "bad2.png"),
            (["gallery", "--size", "8193x10", "-o", scratch("bad3.png"), GAU], "bad3.png"),
            (["diff", "--size", "10", GAU, GAU, "-o", scratch("bad4.png")], "bad4.png"),
            (["diff", GAU, GAU + ".missing", "-o", scratch("bad5.png")], "bad5.png"),
            (["diff", GAU, "-o", scratch("bad6.png")], "bad6.png"),
        ]
        for args, name in cases:
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertNotIn(code, (0, -1), err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith("gaugehost: "), err)
                self.assertFalse(os.path.exists(scratch(name)))


class Diff(unittest.TestCase):
    def test_a_module_and_itself_are_the_same(self):
        sheet = scratch("same.png")
        code, out, err = run("diff", GAU, GAU, "-o", sheet)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("the same in every state", out)
        self.assertTrue(Image.open(sheet).size[0] > 292)

    def test_a_repainted_flag_differs_only_where_it_shows(self):
        other = repainted_copy(scratch("repainted.gau"), GS_FLAG)
        sheet = scratch("sheet.png")
        code, out, err = run("diff", GAU, other, "-o", sheet, "--json")
        self.assertEqual(code, 1, err)
        listed = json.loads(out)["states"]
        states = {s["state"]: s for s in listed}
        differing = sorted(name for name, s in states.items() if s["pixels"] > 0)
        self.assertEqual(differing, ["GS flag: gs 0", "flags in view"])
        self.assertGreater(states["flags in view"]["largest"], 100)
        # With the signal lost in the base state, every state shows the flag but the one that sets it received.
        code, out, err = run("diff", "--gs", "0", GAU, other, "--json")
        self.assertEqual(code, 1, err)
        same = [s["state"] for s in json.loads(out)["states"] if s["pixels"] == 0]
        self.assertEqual(same, ["flags stowed"])

        # The sheet marks the differing pixels in red in those cells only: the grid of
        # the gallery, 5 columns of 302 x 370 pixels from (10, 10).
        picture = Image.open(sheet).convert("RGB")
        names = [s["state"] for s in listed]

        def red_pixels(index):
            x0, y0 = 10 + (index % 5) * 302, 10 + (index // 5) * 370
            cell = picture.crop((x0, y0, x0 + 292, y0 + 342)).getdata()
            return sum(1 for r, g, b in cell if r >= 128 and g == 0 and b == 0)
        for index, name in enumerate(names):
            with self.subTest(state=name):
                self.assertEqual(red_pixels(index) > 0, name in differing)


if __name__ == "__main__":
    unittest.main()

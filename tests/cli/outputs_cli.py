"""Where gaugehost's output goes and what happens when it cannot: standard output full,
closed, or read by a reader that has gone, for every command with and without --json;
-o targets that are no file; and many writers of one output file at once.

usage: outputs_cli.py WINE_RUN GAUGEHOST GAU SCRATCH_DIR"""
import concurrent.futures
import io
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_program  # noqa: E402
from scratch import fresh_folder, path_in  # noqa: E402

WINE_RUN, GAUGEHOST, GAU, SCRATCH = sys.argv[1:5]
del sys.argv[1:5]

# Every command, each with what it needs to print something.
COMMANDS = [
    ["inspect", GAU], ["check", GAU], ["click", "40", "300", GAU], ["bench", "--rounds", "1", GAU],
    ["diff", GAU, GAU], ["evaluate", GAU], ["help"], ["help", "render"], ["--version"],
    ["render", "-o", "-", GAU], ["gallery", "--size", "30x35", "-o", "-", GAU], ["session", GAU],
]
JSON_COMMANDS = [c + ["--json"] for c in COMMANDS if c[0] in ("inspect", "check", "click", "bench", "diff", "evaluate")]
# The picture commands print their document when the picture goes to a file.
JSON_COMMANDS += [[command, "-o", path_in(SCRATCH, command + ".png"), GAU, "--json"] for command in ("render", "gallery")]
SESSION_INPUT = b'{"op": "describe"}\n{"op": "frame"}\n'


def trouble(args):
    """The exit code of a failed write: diff's is 2, as cmp's, since its 1 says that states differ."""
    return 2 if args[0] == "diff" else 1


def run_into(args, stdout):
    """Runs gaugehost with standard output as given: "full" (/dev/full), "closed" (no
    descriptor 1 at all) or "gone" (a pipe whose reader has closed it); returns (exit
    code, stderr)."""
    command = [WINE_RUN, GAUGEHOST, *args]
    with tempfile.TemporaryFile() as stdin, tempfile.TemporaryFile("w+") as err:
        stdin.write(SESSION_INPUT if args[0] == "session" else b"")
        stdin.seek(0)
        if stdout == "full":
            with open("/dev/full", "wb") as full:
                code = subprocess.run(command, stdin=stdin, stdout=full, stderr=err, timeout=120).returncode
        elif stdout == "closed":
            code = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh", *command], stdin=stdin, stderr=err,
                                  timeout=120).returncode
        else:
            reader, writer = os.pipe()
            os.close(reader)
            try:
                code = subprocess.run(command, stdin=stdin, stdout=writer, stderr=err, timeout=120).returncode
            finally:
                os.close(writer)
        err.seek(0)
        return code, err.read()


def run_all(cases):
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        return list(pool.map(lambda case: run_into(*case), cases))


class StreamEnds(unittest.TestCase):
    def test_a_full_or_closed_standard_output_is_an_error_of_one_line(self):
        cases = [(args, "full") for args in COMMANDS + JSON_COMMANDS]
        cases += [(args, "closed") for args in (["evaluate", GAU], ["inspect", GAU, "--json"], ["--version"],
                                                ["session", GAU])]
        for (args, stdout), (code, err) in zip(cases, run_all(cases)):
            with self.subTest(args=args, stdout=stdout):
                reason = "the disk is full" if stdout == "full" else "it is closed"
                self.assertEqual((code, err), (trouble(args), "gaugehost: cannot write to standard output: %s\n" % reason))

    def test_a_reader_that_has_gone_ends_the_command_quietly(self):
        cases = [(args, "gone") for args in (["evaluate", GAU], ["check", GAU, "--json"], ["help"], ["--version"],
                                             ["render", "-o", "-", GAU], ["session", GAU], ["diff", GAU, GAU])]
        for (args, _), (code, err) in zip(cases, run_all(cases)):
            with self.subTest(args=args):
                self.assertEqual((code, err), (trouble(args), ""))


class OutputTargets(unittest.TestCase):
    def test_a_target_that_is_no_file_is_refused_before_any_work(self):
        folder = fresh_folder(SCRATCH, "targets")
        fifo = os.path.join(folder, "pipe.png")
        os.mkfifo(fifo)
        devices = {os.path.join(folder, name + ".png"): "/dev/" + name for name in ("full", "null")}
        for link, device in devices.items():
            os.symlink(device, link)
        # Devices (by links of a PNG's name) and a pipe: each was written to, or failed after "wrote".
        targets = [*devices, fifo]
        commands = [["render"], ["gallery"], ["diff", GAU]]
        cases = [command + ["-o", target, GAU] for target in targets for command in commands]
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            results = list(pool.map(lambda args: run_program([WINE_RUN, GAUGEHOST, *args]), cases))
        for args, (code, out, err) in zip(cases, results):
            with self.subTest(args=args):
                self.assertEqual((code, out), (2 if args[0] == "diff" else 1, ""))  # diff's trouble, as cmp's
                self.assertEqual(err, "gaugehost: cannot write '%s': it is a %s, not a file "
                                      "(- writes to standard output)\n" % (args[-2], "pipe" if fifo in args else "device"))
        self.assertEqual(sorted(os.listdir(folder)), ["full.png", "null.png", "pipe.png"])
        self.assertTrue(all(os.path.islink(link) for link in devices))
        self.assertTrue(os.path.exists(fifo) and not os.path.isfile(fifo))

    def test_writers_of_one_file_at_once_each_succeed(self):
        folder = fresh_folder(SCRATCH, "writers")
        target = os.path.join(folder, "one.png")
        headings = range(0, 360, 18)  # twenty
        with concurrent.futures.ThreadPoolExecutor(len(headings)) as pool:
            results = list(pool.map(
                lambda heading: run_program([WINE_RUN, GAUGEHOST, "render", "--heading", str(heading), "-o", target,
                                             GAU]), headings))
        for heading, (code, out, err) in zip(headings, results):
            with self.subTest(heading=heading):
                self.assertEqual((code, out, err), (0, "wrote %s (292 x 342)\n" % target, ""))
        self.assertEqual(os.listdir(folder), ["one.png"])
        with open(target, "rb") as picture:
            self.assertEqual(Image.open(io.BytesIO(picture.read())).size, (292, 342))


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""The gaugehost command as a user runs it: the launcher in the build tree and the
one that `cmake --install` puts in PREFIX/bin find the program, run it in the Wine
prefix in the user's cache folder (here a link to the tests' own prefix, so that
no second prefix is made), and usage names the command gaugehost. Missing pieces
get one line and exit 1.

usage: command.py LAUNCHER CMAKE BUILD_DIR TEST_WINEPREFIX GAU SCRATCH_DIR"""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_program  # noqa: E402
from scratch import emptied_folder  # noqa: E402

LAUNCHER, CMAKE, BUILD, TEST_PREFIX, GAU, SCRATCH = sys.argv[1:7]
del sys.argv[1:7]
USAGE = "Usage: gaugehost [OPTIONS] COMMAND"


def folder(*parts):
    path = os.path.join(SCRATCH, *parts)
    os.makedirs(path, exist_ok=True)
    return path


def cache_with_test_prefix(cache):
    """A cache folder whose gaugehost prefix is the tests' prefix."""
    os.makedirs(os.path.join(cache, "gaugehost"), exist_ok=True)
    os.symlink(TEST_PREFIX, os.path.join(cache, "gaugehost", "wine"))
    return cache


def run(command, variables, cwd=None):
    """Runs COMMAND with PATH and VARIABLES as its whole environment, and a
    WINEPREFIX of the caller's, which is not the launcher's: it names a file."""
    env = ["PATH=" + os.environ["PATH"], "WINEPREFIX=" + NOT_A_FOLDER]
    env += ["%s=%s" % item for item in variables.items()]
    return run_program(["env", "-i"] + (["-C", cwd] if cwd else []) + env + command, timeout=120)


def setUpModule():
    global NOT_A_FOLDER, HOME
    emptied_folder(SCRATCH)
    NOT_A_FOLDER = os.path.join(SCRATCH, "a-file")
    with open(NOT_A_FOLDER, "w") as f:
        f.write("not a folder\n")
    HOME = folder("home")
    os.makedirs(TEST_PREFIX, exist_ok=True)  # as wine-run makes it, so that the links lead somewhere
    cache_with_test_prefix(os.path.join(HOME, ".cache"))


class BuildTreeLauncher(unittest.TestCase):
    def test_the_prefix_is_in_the_users_cache_folder(self):
        xdg = cache_with_test_prefix(folder("xdg"))
        cases = [
            ("XDG_CACHE_HOME", {"XDG_CACHE_HOME": xdg, "HOME": NOT_A_FOLDER}),
            ("~/.cache without XDG_CACHE_HOME", {"HOME": HOME}),
            ("~/.cache for a relative XDG_CACHE_HOME", {"XDG_CACHE_HOME": "relative/cache", "HOME": HOME}),
        ]
        for name, variables in cases:
            with self.subTest(name):
                # Any other prefix would be prepared first, with a line on stderr.
                code, out, err = run([LAUNCHER, "--help"], variables)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(out.splitlines()[1], USAGE)

    def test_runs_commands_by_name_from_any_folder(self):
        env = {"HOME": HOME}
        code, out, err = run([LAUNCHER, "check", os.path.basename(GAU)], env, cwd=os.path.dirname(GAU))
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith("Quellar_HSI.gau: clean"), out)

        code, out, err = run([LAUNCHER, "inspect", "--help"], env)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("Usage: gaugehost inspect [OPTIONS]", out)
        self.assertNotIn(".exe", out)

        code, out, err = run([LAUNCHER, "inspect"], env)
        self.assertEqual((code, out), (1, ""))
        self.assertRegex(err, r"^gaugehost: [^\n]+\n$")

    def test_missing_pieces_get_one_line(self):
        lonely = os.path.join(folder("lonely", "bin"), "gaugehost")
        shutil.copy(LAUNCHER, lonely)
        cases = [
            ("the program", lonely, {"HOME": HOME}, "gaugehost.exe is missing"),
            ("a cache folder", LAUNCHER, {}, "neither HOME nor XDG_CACHE_HOME is set"),
            ("a usable cache folder", LAUNCHER, {"XDG_CACHE_HOME": os.path.join(NOT_A_FOLDER, "cache")},
             "cannot create the Wine prefix"),
        ]
        for name, launcher, variables, fragment in cases:
            with self.subTest(name):
                code, out, err = run([launcher, "--help"], variables)
                self.assertEqual((code, out), (1, ""))
                self.assertRegex(err, r"^gaugehost: [^\n]+\n$")
                self.assertIn(fragment, err)


class InstalledLauncher(unittest.TestCase):
    def test_install_puts_the_command_in_bin_and_it_runs_from_anywhere(self):
        prefix = os.path.join(SCRATCH, "prefix")
        code, _, err = run_program([CMAKE, "--install", BUILD, "--prefix", prefix], timeout=120)
        self.assertEqual((code, err), (0, ""))
        installed = sorted(os.path.relpath(os.path.join(root, name), prefix)
                           for root, _, names in os.walk(prefix) for name in names)
        self.assertEqual(installed, ["bin/gaugehost", "lib/gaugehost/gaugehost.exe", "lib/gaugehost/wine-run",
                                     "share/bash-completion/completions/gaugehost", "share/man/man1/gaugehost.1",
                                     "share/zsh/site-functions/_gaugehost"])
        for name in ["bin/gaugehost", "lib/gaugehost/wine-run"]:
            self.assertTrue(os.access(os.path.join(prefix, name), os.X_OK), name)

        # The installed tree finds its parts relative to itself: it may move, and
        # be called through a link from a folder on PATH.
        moved = os.path.join(SCRATCH, "moved")
        os.rename(prefix, moved)
        link = os.path.join(folder("links"), "gaugehost")
        os.symlink(os.path.join(moved, "bin", "gaugehost"), link)
        code, out, err = run([link, "--help"], {"HOME": HOME})
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines()[1], USAGE)


if __name__ == "__main__":
    unittest.main()

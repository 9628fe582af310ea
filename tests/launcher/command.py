"""The gaugehost command as a user runs it: the launcher in the build tree and the
one that `cmake --install` puts in PREFIX/bin find the program, run it in the Wine
prefix in the user's cache folder (here a link to the tests' own prefix, so that
no second prefix is made), and usage names the command gaugehost. Missing pieces
get one line and exit 1. hsibench is installed beside it, holds no path of the
source or build tree, and runs through it with the build tree out of reach.

usage: command.py LAUNCHER CMAKE SOURCE_DIR BUILD_DIR TEST_WINEPREFIX GAU HSIBENCH SCRATCH_DIR
(HSIBENCH empty when the front end is not built)"""
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_program  # noqa: E402
from scratch import emptied_folder  # noqa: E402
from wine_prefixes import can_mount_privately, end_servers, linked_copy, run_on_terminal  # noqa: E402

LAUNCHER, CMAKE, SOURCE, BUILD, TEST_PREFIX, GAU, HSIBENCH, SCRATCH = sys.argv[1:9]
del sys.argv[1:9]
USAGE = "Usage: gaugehost [OPTIONS] COMMAND"
SHIPPED_SCENARIOS = sorted(os.listdir(os.path.join(SOURCE, "front", "scenarios")))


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
    env = ["PATH=" + os.environ["PATH"], "WINEPREFIX=" + NOT_A_FOLDER, "GAUGEHOST_WINE_PERSISTENCE=30"]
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
                code, out, err = run([LAUNCHER, "--help"], variables)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(out.splitlines()[1], USAGE)
                # No other prefix was made: the cache folders hold the links alone.
                for cache in [xdg, os.path.join(HOME, ".cache")]:
                    self.assertEqual(os.listdir(os.path.join(cache, "gaugehost")), ["wine"])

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
             "cannot make the folder"),
            ("a persistence in seconds", LAUNCHER, {"HOME": HOME, "GAUGEHOST_WINE_PERSISTENCE": "ten"},
             "GAUGEHOST_WINE_PERSISTENCE is 'ten', not a number of seconds"),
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
        front_end = ["bin/hsibench", "share/bash-completion/completions/hsibench", "share/man/man1/hsibench.1",
                     "share/zsh/site-functions/_hsibench", "share/hsibench/flightgear/hsibench-feed.xml"] + \
            ["share/hsibench/scenarios/" + name for name in SHIPPED_SCENARIOS]
        self.assertEqual(installed, sorted(["bin/gaugehost", "lib/gaugehost/gaugehost.exe", "lib/gaugehost/wine-run",
                                            "share/bash-completion/completions/gaugehost",
                                            "share/man/man1/gaugehost.1", "share/zsh/site-functions/_gaugehost"] +
                                           (front_end if HSIBENCH else [])))
        for name in installed:
            with open(os.path.join(prefix, name), "rb") as f:
                content = f.read()
            for tree in [SOURCE, BUILD]:
                self.assertNotIn(tree.encode(), content, "%s names %s" % (name, tree))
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



@unittest.skipUnless(HSIBENCH, "hsibench is not built here")
class InstalledHsibench(unittest.TestCase):
    """The installed hsibench, moved, with the source and build trees hidden (a tmpfs
    over each, in a mount namespace of its own): it finds the gaugehost command
    beside it, the scenarios in share/hsibench, and runs in the user's prefix,
    where a copy of the tests' prefix is mounted."""

    @classmethod
    def setUpClass(cls):
        if not can_mount_privately():
            raise unittest.SkipTest("hiding the build tree needs root and a private mount")
        cls.outside = tempfile.mkdtemp(prefix="hsibench-installed-")
        # Installed, then moved: it finds its parts relative to itself.
        installed = os.path.join(cls.outside, "installed")
        code, _, err = run_program([CMAKE, "--install", BUILD, "--prefix", installed], timeout=120)
        assert code == 0, err
        cls.prefix = os.path.join(cls.outside, "moved")
        os.rename(installed, cls.prefix)
        cls.module = shutil.copy(GAU, cls.outside)
        home = os.path.join(cls.outside, "home")
        cls.home_prefix = os.path.join(home, ".cache", "gaugehost", "wine")
        os.makedirs(cls.home_prefix)
        # Without the link to the tests' server: the first run starts one, and says so.
        cls.copy = linked_copy(TEST_PREFIX, os.path.join(SCRATCH, "prefix for hsibench"))
        cls.env = {"PATH": os.environ["PATH"], "HOME": home, "GAUGEHOST_WINE_PERSISTENCE": "5"}

    @classmethod
    def tearDownClass(cls):
        end_servers(cls.copy)
        shutil.rmtree(cls.outside, ignore_errors=True)

    def hidden(self, command):
        trees = [SOURCE] + ([] if BUILD.startswith(SOURCE + "/") else [BUILD])
        script = ('mount --bind "$0" "$1" || exit 97; shift; count=$1; shift\n'
                  'while [ "$count" -gt 0 ]; do\n'
                  '    mount -t tmpfs tmpfs "$1" || exit 97; shift; count=$((count - 1))\n'
                  'done\n'
                  'exec "$@"')
        return (["unshare", "-m", "sh", "-c", script, self.copy, self.home_prefix, str(len(trees))] + trees +
                [os.path.join(self.prefix, "bin", "hsibench")] + command)

    def test_1_fly_runs_and_a_start_that_boots_wine_says_so_on_a_terminal(self):
        scenario = os.path.join(self.outside, "turn.json")
        with open(scenario, "w") as f:
            json.dump({"frameRate": 10, "width": 40, "height": 40,
                       "keyframes": [{"time": 0, "heading": 0}, {"time": 0.5, "heading": 90}]}, f)
        out = os.path.join(self.outside, "turn.webp")
        code, _, said, _ = run_on_terminal(self.hidden(["fly", scenario, self.module, "-o", out]), self.env)
        self.assertEqual(code, 0, said)
        with open(out, "rb") as f:
            head = f.read(12)
        self.assertEqual((head[:4], head[8:]), (b"RIFF", b"WEBP"))
        self.assertIn("gaugehost: starting Wine (about a second; it stays ready for 5 s after the last program)",
                      said)

    def test_2_serve_offers_the_installed_scenarios(self):
        log = os.path.join(self.outside, "serve.log")
        with open(log, "w") as out:
            server = subprocess.Popen(self.hidden(["serve", "--port", "0", self.module]), env=self.env,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        try:
            port = None
            deadline = time.monotonic() + 60
            while port is None and time.monotonic() < deadline and server.poll() is None:
                time.sleep(0.05)
                with open(log) as out:
                    found = re.search(r"http://127\.0\.0\.1:(\d+)/", out.read())
                port = found and int(found.group(1))
            self.assertIsNotNone(port, open(log).read())
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
            connection.request("GET", "/api/describe")
            described = json.loads(connection.getresponse().read())
            connection.close()
            offered = {scenario["name"] for scenario in described["scenarios"]}
            self.assertLessEqual({"approach", "intercept", "signal_loss"}, offered)
        finally:
            server.terminate()
            server.wait(timeout=20)


if __name__ == "__main__":
    unittest.main()

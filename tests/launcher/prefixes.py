"""The Wine prefix cannot stay broken: each fault that once left the gaugehost
launcher hanging, failing or printing its shell's errors, reproduced on a prefix of
its own in a cache folder of its own, and what the runs after it do.

Making a prefix costs seconds, so the faults that need no new prefix start from a
copy of the tests' prefix whose files are hard-linked, and every case starts at
once when the module is set up; each test then waits for its own cases.

usage: prefixes.py LAUNCHER WINE_RUN GAUGEHOST_EXE TEST_WINEPREFIX CMAKE BUILD_DIR SCRATCH_DIR"""
import concurrent.futures
import fcntl
import glob
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_program  # noqa: E402
from scratch import emptied_folder  # noqa: E402
from wine_prefixes import (SERVER_LINK, can_mount_privately, end_servers, linked_copy,  # noqa: E402
                           missing_parts, run_on_terminal)

LAUNCHER, WINE_RUN, GAUGEHOST_EXE, TEST_PREFIX, CMAKE, BUILD, SCRATCH = sys.argv[1:8]
del sys.argv[1:8]
NOBODY = 65534
AS_ROOT = os.geteuid() == 0
PRIVATE_MOUNTS = can_mount_privately()
SECOND_USER = AS_ROOT and shutil.which("setpriv") is not None
MAKING_AGAIN = "gaugehost: the Wine prefix %s is damaged (%s is missing): making it again (a few seconds)\n"


def environment(cache, **more):
    # A short persistence: the servers of these prefixes end soon after the test.
    return dict({"PATH": os.environ["PATH"], "HOME": cache, "XDG_CACHE_HOME": cache,
                 "GAUGEHOST_WINE_PERSISTENCE": "5"}, **more)


def prefix_of(cache, folder="gaugehost"):
    return os.path.join(cache, folder, "wine")


def cache_folder(name, damage=None):
    """A cache folder whose prefix is a copy of the made one, with DAMAGE(prefix) done to it."""
    cache = os.path.join(SCRATCH, name)
    prefix = linked_copy(TEST_PREFIX, prefix_of(cache))
    if damage:
        damage(prefix)
    return cache


def run(cache, command=None, timeout=60, preexec_fn=None, pass_fds=(), **more):
    """gaugehost --version through the launcher, its output through pipes (none but
    the launcher's programs may hold them); (exit code, stdout, stderr, seconds)."""
    started = time.monotonic()
    process = subprocess.Popen(command or [LAUNCHER, "--version"], env=environment(cache, **more),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, preexec_fn=preexec_fn, pass_fds=pass_fds)
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        return "no answer within %d s" % timeout, out, err, timeout
    return process.returncode, out, err, time.monotonic() - started


def state_of(cache, folder="gaugehost"):
    """What a run left in a cache folder: the vital parts its prefix lacks, and any
    half-made prefix."""
    return missing_parts(os.path.join(cache, folder, "wine")), glob.glob(os.path.join(cache, folder, "wine.new-*"))


def discarded(cache):
    """Removes a cache folder whose prefix may take 600 MB, once its case is done."""
    end_servers(cache)
    subprocess.run(["rm", "-rf", cache])


def limit_file_size(soft, hard=resource.RLIM_INFINITY):
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))


# The cases, each a function that sets up its fault and runs the launcher after it.

def cut_short(name, sign, after, on_terminal):
    """A first run, sent SIGN as a terminal's Ctrl-C or a timeout sends it (to the
    whole group) AFTER seconds; then the next run, ON_TERMINAL or not."""
    cache = os.path.join(SCRATCH, "cut short, " + name)
    first = subprocess.Popen([LAUNCHER, "--version"], env=environment(cache), start_new_session=True,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(after)
    os.killpg(first.pid, sign)
    first.wait()
    result = run_on_terminal([LAUNCHER, "--version"], environment(cache)) if on_terminal else run(cache)
    state = state_of(cache)
    discarded(cache)
    return cache, result, state


def damaged(removed, remade):
    """A made prefix without REMOVED; two runs where it is REMADE, else one run whose
    files may not grow beyond 4 MB, which is enough to see the damage said and the
    prefix gone, at a tenth of a make's cost."""
    def remove(prefix):
        path = os.path.join(prefix, removed)
        shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.unlink(path)
    cache = cache_folder("without " + removed.replace("/", "_"), remove)
    if remade:
        runs = [run(cache)]
        state = state_of(cache)
        runs.append(run(cache))
    else:
        runs = [run(cache, preexec_fn=limit_file_size(4 << 20))]
        state = (os.path.exists(prefix_of(cache)), glob.glob(prefix_of(cache) + ".new-*"))
    discarded(cache)
    return cache, runs, state


def out_of_room():
    """A first run whose files may not grow beyond 4 MB (many of Wine's are larger)."""
    cache = os.path.join(SCRATCH, "files up to 4 MB")
    return cache, run(cache, preexec_fn=limit_file_size(4 << 20))


def small_disk():
    """A first run on a disk of 64 MB, a tmpfs mounted for it alone."""
    cache = emptied_folder(os.path.join(SCRATCH, "small disk"))
    mount = 'mount -t tmpfs -o size=64m tmpfs "$0" && exec "$@"'
    return cache, run(cache, ["unshare", "-m", "sh", "-c", mount, cache, LAUNCHER, "--version"])


def lock_held():
    """A run that finds the lock held by another run for 8 s; and what it tells the
    descriptor that a caller keeping its standard error hands over for notices."""
    cache = cache_folder("lock held")
    lock = open(prefix_of(cache) + ".lock", "a")
    fcntl.flock(lock, fcntl.LOCK_EX)
    threading.Timer(8, lock.close).start()
    notices, told = os.pipe()
    command = ["bash", "-c", 'exec "$@" 3>&%d %d>&-' % (told, told), "bash", LAUNCHER, "--version"]
    result = run(cache, command, pass_fds=(told,), WINE_RUN_NOTICES="3")
    os.close(told)
    with os.fdopen(notices) as said:
        return result, said.read()


def second_user():
    """A second user (nobody) whose cache folder is the first user's too, where the
    first has made the launcher's folder and its lock, readable by that user alone.
    It runs the command installed where it can read it, on a terminal."""
    outside = tempfile.mkdtemp(prefix="gaugehost-users-")
    os.chmod(outside, 0o755)
    installed = os.path.join(outside, "installed")
    code, _, err = run_program([CMAKE, "--install", BUILD, "--prefix", installed], timeout=120)
    assert code == 0, err
    shared = os.path.join(outside, "cache")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    os.mkdir(os.path.join(shared, "gaugehost"), 0o700)
    open(os.path.join(shared, "gaugehost", "wine.lock"), "w").close()
    as_second = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
    result = run_on_terminal(as_second + [os.path.join(installed, "bin", "gaugehost"), "--version"],
                             environment(shared))
    state = state_of(shared, "gaugehost-%d" % NOBODY)
    own = os.stat(os.path.join(shared, "gaugehost-%d" % NOBODY))
    end_servers(outside, as_second)  # before the removal, or the server writes its registry meanwhile
    subprocess.run(["rm", "-rf", outside])
    return shared, result, state, own


# Only the KILL, well before a make can end, is sure to leave the next run a make.
CUT_SHORT = [("TERM at 1.5 s", signal.SIGTERM, 1.5, False), ("TERM at 3 s", signal.SIGTERM, 3.0, False),
             ("KILL at 0.5 s", signal.SIGKILL, 0.5, True)]
# What is removed, and the first vital part that its prefix then lacks.
# What is removed, the first vital part that its prefix then lacks, and whether the
# case lets the prefix be made again in full.
DAMAGES = [("drive_c/windows/system32/kernel32.dll", "drive_c/windows/system32/kernel32.dll", True),
           ("drive_c/windows/system32", "drive_c/windows/system32/kernel32.dll", False),
           ("drive_c", "drive_c/windows/system32/kernel32.dll", False),
           ("dosdevices/z:", "dosdevices/z:", False)]


def server_killed(prefix):
    """The prefix's server started by a run, then killed so that its socket stays behind."""
    subprocess.run([WINE_RUN, GAUGEHOST_EXE, "--version"], env=dict(os.environ, WINE_RUN_PREFIX=prefix),
                   stdout=subprocess.DEVNULL, check=True)
    subprocess.run(["wineserver", "-k9"], env=dict(os.environ, WINEPREFIX=prefix), check=True)


def cwd_of(pid):
    """The folder process PID works in (a Wine server works in its socket's), if it may be known."""
    try:
        return os.readlink("/proc/%d/cwd" % pid)
    except OSError:
        return None


def server_stopped():
    """A server that takes programs but never answers them (stopped, as one left by a
    boot cut short can block them), with no link to it: the next run restarts it."""
    cache = cache_folder("server stopped")
    prefix = prefix_of(cache)
    subprocess.run([WINE_RUN, GAUGEHOST_EXE, "--version"], env=dict(os.environ, WINE_RUN_PREFIX=prefix),
                   stdout=subprocess.DEVNULL, check=True)
    socket_folder = os.path.dirname(os.readlink(os.path.join(prefix, SERVER_LINK)))
    servers = [pid for pid in map(int, filter(str.isdigit, os.listdir("/proc"))) if cwd_of(pid) == socket_folder]
    for pid in servers:
        os.kill(pid, signal.SIGSTOP)
    os.unlink(os.path.join(prefix, SERVER_LINK))
    return prefix, servers, run(cache)


# Faults that need no new prefix; each run must say nothing at all.
QUIET = [("the server's link a folder", lambda prefix: os.mkdir(os.path.join(prefix, SERVER_LINK)), None),
         ("the server killed, its socket left", server_killed, None),
         ("files limited to 0 bytes (soft limit)", None, limit_file_size(0))]
CASES = {}


def setUpModule():
    emptied_folder(SCRATCH)
    # The tests' prefix, made and whole, is what the copies start from.
    code, _, err = run_program([WINE_RUN, GAUGEHOST_EXE, "--version"], timeout=120)
    assert code == 0 and not missing_parts(TEST_PREFIX), err
    pool = concurrent.futures.ThreadPoolExecutor(16)
    for case in CUT_SHORT:
        CASES[case[0]] = pool.submit(cut_short, *case)
    for removed, _, remade in DAMAGES:
        CASES[removed] = pool.submit(damaged, removed, remade)
    for name, damage, preexec_fn in QUIET:
        cache = cache_folder(name, damage)
        CASES[name] = pool.submit(lambda c=cache, p=preexec_fn: (c, run(c, preexec_fn=p)))
    CASES["out of room"] = pool.submit(out_of_room)
    cache = cache_folder("no file may grow")
    CASES["no file may grow"] = pool.submit(lambda: (cache, run(cache, preexec_fn=limit_file_size(0, 0))))
    CASES["lock held"] = pool.submit(lock_held)
    CASES["server stopped"] = pool.submit(server_stopped)
    if PRIVATE_MOUNTS:
        CASES["small disk"] = pool.submit(small_disk)
    if SECOND_USER:
        CASES["second user"] = pool.submit(second_user)
    pool.shutdown(wait=False)


def tearDownModule():
    for case in CASES.values():
        case.result()
    discarded(SCRATCH)


def ours(lines):
    """The launcher's lines on a terminal, without Wine's own and without the word that
    a boot on a busy machine is still going after 3 s."""
    return [line for line in lines if line.startswith("gaugehost: ") and " has not answered for 3 s" not in line]


class Prefixes(unittest.TestCase):
    def assertWhole(self, state):
        missing, half_made = state
        self.assertEqual(missing, [])
        self.assertEqual(half_made, [], "a half-made prefix is left")

    def assertRuns(self, result, err=""):
        code, out, said, _ = result
        self.assertEqual(code, 0, said)
        self.assertTrue(out.startswith("gaugehost "), out)
        self.assertEqual(said, err)

    def test_a_first_run_cut_short_leaves_no_prefix_that_later_runs_hang_on(self):
        for name, _, _, on_terminal in CUT_SHORT:
            cache, result, state = CASES[name].result()
            with self.subTest(name, seconds=round(result[3], 1)):
                # The next run makes the prefix again where it must, saying so on a terminal only.
                if on_terminal:
                    code, out, said, _ = result
                    self.assertEqual(code, 0, said)
                    self.assertTrue(out.startswith("gaugehost "), out)
                    making = ours(said)
                    self.assertIn(making[0], [
                        "gaugehost: making the Wine prefix %s again, since an earlier start was cut short (a few "
                        "seconds)" % prefix_of(cache),
                        "gaugehost: making a Wine prefix in %s (once: a few seconds and 600 MB)" % prefix_of(cache)])
                    self.assertTrue(making[1].startswith("gaugehost: starting Wine"), said)
                    self.assertEqual(len(making), 2, said)
                else:
                    self.assertRuns(result)
                self.assertWhole(state)

    def test_a_damaged_prefix_is_made_again_with_one_line(self):
        for removed, named, remade in DAMAGES:
            cache, runs, state = CASES[removed].result()
            said = MAKING_AGAIN % (prefix_of(cache), named)
            with self.subTest(removed, seconds=round(runs[0][3], 1)):
                if remade:
                    self.assertRuns(runs[0], said)
                    self.assertWhole(state)
                    self.assertRuns(runs[1])
                else:
                    # The damaged prefix is gone before Wine runs, and nothing half-made is left.
                    code, out, err, _ = runs[0]
                    self.assertEqual((code, out), (1, ""))
                    self.assertEqual(err, said + "gaugehost: cannot make a Wine prefix in %s: the size of files is "
                                     "limited (ulimit -f)\n" % prefix_of(cache))
                    self.assertEqual(state, (False, []))

    def test_a_make_that_runs_out_of_room_leaves_nothing_behind(self):
        cache, (code, out, err, _) = CASES["out of room"].result()
        self.assertEqual((code, out), (1, ""))
        self.assertEqual(err, "gaugehost: cannot make a Wine prefix in %s: the size of files is limited "
                              "(ulimit -f)\n" % prefix_of(cache))
        self.assertEqual(os.listdir(os.path.join(cache, "gaugehost")), ["wine.lock"])

    def test_a_server_that_cannot_start_is_said(self):
        # With no running server and files that may not grow (the hard limit too), a new
        # server would crash at once.
        cache, (code, out, err, _) = CASES["no file may grow"].result()
        self.assertEqual((code, out), (1, ""))
        self.assertEqual(err, "gaugehost: Wine's server cannot start while no file may grow (ulimit -f 0)\n")

    @unittest.skipUnless(PRIVATE_MOUNTS, "a small disk of its own needs root and a private mount")
    def test_a_full_disk_is_said_before_anything_is_made(self):
        cache, (code, out, err, _) = CASES["small disk"].result()
        self.assertEqual((code, out), (1, ""))
        self.assertRegex(err, r"^gaugehost: no room for a Wine prefix in %s/gaugehost: it takes about 600 MB, "
                              r"and 6\d MB are free\n$" % cache)

    def test_no_shell_errors_and_no_long_silent_waits(self):
        for name, _, _ in QUIET:
            cache, result = CASES[name].result()
            with self.subTest(name, seconds=round(result[3], 1)):
                self.assertRuns(result)
                self.assertLess(result[3], 10)
                self.assertTrue(os.path.islink(os.path.join(prefix_of(cache), SERVER_LINK)))
        with self.subTest("a lock held by another run for 8 s"):
            result, said = CASES["lock held"].result()
            self.assertRuns(result)
            self.assertGreater(result[3], 7.5)
            self.assertRegex(said, r"^gaugehost: waiting for another run that is preparing Wine in [^\n]+\n"
                                   r"gaugehost: starting Wine \(about a second; it stays ready for 5 s")

    def test_a_server_that_never_answers_is_restarted(self):
        prefix, servers, result = CASES["server stopped"].result()
        self.assertEqual(len(servers), 1)
        self.assertRuns(result, "gaugehost: Wine in %s did not answer within 10 s (a start cut short before can "
                                "leave it so): restarting it\n" % prefix)
        self.assertLess(result[3], 20)

    @unittest.skipUnless(SECOND_USER, "a second user needs root and setpriv")
    def test_two_users_sharing_a_cache_folder_each_get_their_own(self):
        shared, (code, out, said, _), state, own = CASES["second user"].result()
        own_name = os.path.join(shared, "gaugehost-%d" % NOBODY)
        self.assertEqual(code, 0, said)
        self.assertTrue(out.startswith("gaugehost "), out)
        # On a terminal the launcher says what takes time.
        self.assertEqual(ours(said), [
            "gaugehost: making a Wine prefix in %s/wine (once: a few seconds and 600 MB)" % own_name,
            "gaugehost: starting Wine (about a second; it stays ready for 5 s after the last program)"])
        self.assertEqual((own.st_uid, stat.S_IMODE(own.st_mode)), (NOBODY, 0o700))
        self.assertWhole(state)

if __name__ == "__main__":
    unittest.main()

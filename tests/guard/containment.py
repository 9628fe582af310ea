"""Whatever a module's own code does, gaugehost ends with one line naming the code
and exit 2 (a fault), or does the work and warns in one line per routine, exit 0
(a finding: a control word, a flag or the x87 register stack that it left
changed, which the host put back; an error, exit 2, under --strict), never a
crash, a debugger or a silent success, within the time limit plus a second of its loading, and
an earlier output file stays as it was where the command failed. The misbehaving code is the hostile fixture's, which the environment
variable HOSTILE_GAUGE sets to MISCHIEF@PLACE.

usage: containment.py WINE_RUN GAUGEHOST PROBE GAU HOSTILE SCRATCH_DIR"""
import concurrent.futures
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
from json_error import json_error  # noqa: E402
from run_program import run_program_binary  # noqa: E402
from scratch import fresh_folder  # noqa: E402

WINE_RUN, GAUGEHOST, PROBE, GAU, HOSTILE, SCRATCH = sys.argv[1:7]
del sys.argv[1:7]

# Short: each endless loop spins a core for the whole limit.
TIME_LIMIT = 0.5
EARLIER = b"the earlier picture"

PLACES = {
    "entry": "the module's entry routine (loading)",
    "routine": "the gauge routine GaugeHeader.onInstall",
    "transform": "the x input transform of element 1 (SliderElement)",
}

# Mischief: what the one line says after the code's name (a fault, exit 2), or
# what the warning says at each place where it applies (exit 0).
FAULTS = {
    "access_violation": (r": access violation \(0xc0000005 at 0x[0-9a-f]{8}\)$", "entry routine transform"),
    "divide_by_zero": (r": integer division by zero \(0xc0000094 at 0x[0-9a-f]{8}\)$", "entry routine transform"),
    "breakpoint": (r": breakpoint \(0x80000003 at 0x[0-9a-f]{8}\)$", "entry routine transform"),
    "single_step": (r": single-step trap \(0x80000004 at 0x[0-9a-f]{8}\)$", "entry routine transform"),
    "recursion": (r": stack overflow \(0xc00000fd at 0x[0-9a-f]{8}\)$", "entry routine transform"),
    "pops_too_much": (r": it removed 8 bytes of arguments from the stack instead of 4$", "routine transform"),
    "pops_too_little": (r": it removed 0 bytes of arguments from the stack instead of 4$", "routine transform"),
    "stack_pointer_zero": (r": the worker process ended abruptly( \(exit code [0-9a-fx]+\))? with nothing left to "
                           r"report the fault \(as when the code destroys its stack pointer, or the process is killed\)$",
                           "entry routine transform"),
}
PUT_BACK = "; the host put it back$"
ROUTINE_STACK = r" left 2 values on the x87 register stack \(a routine leaves none\)" + PUT_BACK
FINDINGS = {
    "x87_unmasked": dict.fromkeys(PLACES, r" left the x87 control word at 0x0240 \(the host's is 0x037f\)" + PUT_BACK),
    "sse_unmasked": dict.fromkeys(PLACES, r" left the SSE control word \(MXCSR\) at 0x0000 \(the host's is 0x1f80\)"
                                  + PUT_BACK),
    "direction_flag": dict.fromkeys(PLACES, r" left the direction flag set" + PUT_BACK),
    # Its result and two values below it.
    "x87_stack": {"entry": ROUTINE_STACK, "routine": ROUTINE_STACK,
                  "transform": r" left 3 values on the x87 register stack \(a transform leaves only its result\)"
                               + PUT_BACK},
    "x87_no_result": {"transform": r" left no result on the x87 register stack \(taken as NaN\)" + PUT_BACK},
}


def run(command, hostile=None, timeout=60, stdin=None, mark=None):
    """(exit code, stdout, stderr as bytes, seconds); with MARK, a file that the hostile
    module makes once it is loaded, the seconds from then on."""
    env = dict(os.environ)
    env.pop("HOSTILE_GAUGE", None)
    if hostile:
        env["HOSTILE_GAUGE"] = hostile
    if mark:
        env["HOSTILE_GAUGE_MARK"] = "Z:" + mark.replace("/", "\\")
    started = time.time()
    code, out, err = run_program_binary([WINE_RUN, *command], input_bytes=stdin or b"", timeout=timeout, env=env,
                                        binary_stderr=True)
    ended = time.time()
    if mark:
        started = os.stat(mark).st_mtime if os.path.exists(mark) else float("nan")
    return code, out, err, ended - started


def render_over_earlier(name, hostile, marks):
    """render over an existing file, in a folder of its own, timed from the module's
    loading (a mark in the folder MARKS); the run and the folder."""
    folder = fresh_folder(SCRATCH, name)
    out = os.path.join(folder, "picture.png")
    with open(out, "wb") as f:
        f.write(EARLIER)
    result = run([GAUGEHOST, "render", "--time-limit", "%g" % TIME_LIMIT, "-o", out, HOSTILE], hostile,
                 mark=os.path.join(marks, name))
    return result, folder, out


class OneLine(unittest.TestCase):
    def one_line(self, stderr):
        text = stderr.decode("utf-8")
        self.assertEqual(text.count("\n"), 1, text)
        self.assertTrue(text.endswith("\n"), text)
        return text[:-1]


class Containment(OneLine):
    @classmethod
    def setUpClass(cls):
        run([GAUGEHOST, "--help"])  # the Wine prefix exists before anything is timed
        cases = [(m, p) for m, (_, places) in FAULTS.items() for p in places.split()]
        cases += [(m, p) for m, places in FINDINGS.items() for p in places]
        cases += [("endless_loop", p) for p in PLACES]
        marks = fresh_folder(SCRATCH, "loaded")
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            clean = pool.submit(render_over_earlier, "clean", None, marks)
            renders = {case: pool.submit(render_over_earlier, "%s@%s" % case, "%s@%s" % case, marks)
                       for case in cases}
            cls.clean = clean.result()
            cls.renders = {case: future.result() for case, future in renders.items()}

    def test_a_clean_run_replaces_the_earlier_file(self):
        (code, out, err, _), folder, picture = self.clean
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(os.listdir(folder), ["picture.png"])
        with open(picture, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_each_fault_is_one_line_naming_the_code_and_exit_2(self):
        for (mischief, place), ((code, out, err, seconds), folder, picture) in self.renders.items():
            if mischief not in FAULTS and mischief != "endless_loop":
                continue
            with self.subTest(mischief=mischief, place=place):
                self.assertEqual((code, out), (2, b""), err)
                line = self.one_line(err)
                if mischief == "endless_loop":
                    self.assertEqual(line, "gaugehost: the module did not return from %s within %g s "
                                           "(the time limit, which --time-limit SECONDS sets)"
                                     % (PLACES[place], TIME_LIMIT))
                else:
                    self.assertTrue(line.startswith("gaugehost: the module faulted in " + PLACES[place] + ": "), line)
                    self.assertRegex(line[len("gaugehost: the module faulted in " + PLACES[place]):],
                                     FAULTS[mischief][0])
                self.assertEqual(os.listdir(folder), ["picture.png"])
                with open(picture, "rb") as f:
                    self.assertEqual(f.read(), EARLIER)

    def test_under_json_a_fault_is_a_json_document_too(self):
        code, out, err, _ = run([GAUGEHOST, "evaluate", HOSTILE, "--json"], "divide_by_zero@transform")
        self.assertEqual(code, 2, err)
        line = self.one_line(err)
        self.assertEqual(json.loads(out), json_error(line, 2))
        self.assertIn("integer division by zero", line)

    def test_within_the_time_limit_and_a_second(self):
        # From the module's loading to the command's end: the start of the two processes
        # before it, which a busy machine stretches by seconds, is not the host's to limit.
        for (mischief, place), ((_, _, _, seconds), _, _) in [(("clean", "-"), self.clean), *self.renders.items()]:
            with self.subTest(mischief=mischief, place=place):
                self.assertLess(seconds, TIME_LIMIT + 1.0)

    def test_what_a_module_leaves_changed_is_put_back_and_warned_of_once(self):
        # Once for the transform that both elements share, called at both.
        for (mischief, place), ((code, out, err, _), folder, picture) in self.renders.items():
            if mischief not in FINDINGS:
                continue
            with self.subTest(mischief=mischief, place=place):
                self.assertEqual(code, 0, err)
                line = self.one_line(err)
                self.assertTrue(line.startswith("gaugehost: warning: " + PLACES[place] + " left "), line)
                self.assertRegex(line, FINDINGS[mischief][place])
                # The work was done with the host's own state: the picture is written whole.
                self.assertEqual(os.listdir(folder), ["picture.png"])
                with open(picture, "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


class EveryCommand(OneLine):
    """Every command that runs module code runs it in a worker; evaluate and bench
    carry findings in their own output."""

    @classmethod
    def setUpClass(cls):
        folder = fresh_folder(SCRATCH, "commands")
        limit = ["--time-limit", "%g" % TIME_LIMIT]
        commands = {
            "inspect": ["inspect", *limit, HOSTILE],
            "evaluate": ["evaluate", *limit, HOSTILE],
            "click": ["click", *limit, "1", "1", HOSTILE],
            "gallery": ["gallery", *limit, "-o", os.path.join(folder, "gallery.png"), HOSTILE],
            "bench": ["bench", *limit, "--rounds", "1", HOSTILE],
        }
        jobs = {(name, "breakpoint@routine"): [GAUGEHOST, *command] for name, command in commands.items()}
        jobs[("evaluate", "thread_fault@routine")] = [GAUGEHOST, *commands["evaluate"]]
        jobs[("evaluate", "endless_loop@transform")] = [GAUGEHOST, *commands["evaluate"]]
        jobs[("bench", "endless_loop@transform")] = [GAUGEHOST, *commands["bench"]]
        jobs[("inspect", "breakpoint@transform")] = [GAUGEHOST, *commands["inspect"]]
        jobs[("evaluate --json", "direction_flag@transform")] = [GAUGEHOST, *commands["evaluate"], "--json"]
        jobs[("evaluate", "sse_unmasked@transform")] = [GAUGEHOST, *commands["evaluate"]]
        jobs[("bench", "x87_unmasked@transform")] = [GAUGEHOST, *commands["bench"]]
        cls.folder = fresh_folder(SCRATCH, "strict")
        render = ["render", *limit, "--strict", "-o", os.path.join(cls.folder, "picture.png"), HOSTILE]
        jobs[("render --strict", "direction_flag@transform")] = [GAUGEHOST, *render]
        jobs[("render --strict", "x87_stack@routine")] = [GAUGEHOST, *render]
        jobs[("evaluate --strict --json", "x87_unmasked@entry")] = [GAUGEHOST, *commands["evaluate"], "--strict",
                                                                    "--json"]
        for name in ("inspect", "gallery", "bench"):
            jobs[(name + " --json", "x87_stack@routine")] = [GAUGEHOST, *commands[name], "--json"]
        jobs[("render --json", "x87_stack@routine")] = [
            GAUGEHOST, "render", "--json", "-o", os.path.join(folder, "render.png"), HOSTILE]
        jobs[("click", "x87_stack@routine")] = [GAUGEHOST, *commands["click"]]
        jobs[("render to a missing folder", "x87_stack@routine")] = [
            GAUGEHOST, "render", "-o", os.path.join(folder, "missing", "picture.png"), HOSTILE]
        jobs[("probe", "divide_by_zero@transform")] = [PROBE, HOSTILE]
        jobs[("probe", "access_violation@entry")] = [PROBE, HOSTILE]
        jobs[("probe", None)] = [PROBE, GAU]
        jobs[("check", "access_violation@entry")] = [GAUGEHOST, "check", HOSTILE]
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            futures = {key: pool.submit(run, command, key[1]) for key, command in jobs.items()}
            evaluations = b'{"op": "evaluate"}\n' * 24
            futures[("session", "x87_stack@transform")] = pool.submit(
                run, [GAUGEHOST, "session", HOSTILE], "x87_stack@transform", stdin=evaluations)
            cls.results = {key: future.result() for key, future in futures.items()}

    def test_a_fault_in_any_command_is_the_workers(self):
        for name in ("inspect", "evaluate", "click", "gallery", "bench"):
            with self.subTest(name):
                code, out, err, _ = self.results[(name, "breakpoint@routine")]
                self.assertEqual((code, out), (2, b""), err)
                self.assertRegex(err.decode(), r"^gaugehost: the module faulted in the gauge routine "
                                                r"GaugeHeader\.onInstall: breakpoint \(0x80000003 at 0x[0-9a-f]{8}\)\n$")
        for name in ("evaluate", "bench"):
            with self.subTest(name, loop=True):
                code, out, err, _ = self.results[(name, "endless_loop@transform")]
                self.assertEqual(code, 2, err)
                self.assertIn(b"did not return from", err)
                self.assertEqual(err.count(b"\n"), 1, err)

    def test_a_fault_in_a_thread_of_the_module_is_the_modules(self):
        code, out, err, _ = self.results[("evaluate", "thread_fault@routine")]
        self.assertEqual((code, out), (2, b""), err)
        self.assertRegex(err.decode(), r"^gaugehost: the module faulted in a thread that the module started: "
                                        r"access violation \(0xc0000005 at 0x[0-9a-f]{8}\)\n$")

    def test_code_that_does_not_run_does_not_fault(self):
        # inspect installs the gauge without evaluating its transforms.
        code, out, err, _ = self.results[("inspect", "breakpoint@transform")]
        self.assertEqual((code, err), (0, b""))
        self.assertIn(b'Gauge "Hostile"', out)
        # check runs none of the module's code, not even its entry routine.
        code, out, err, _ = self.results[("check", "access_violation@entry")]
        self.assertEqual(err, b"")
        self.assertIn(code, (0, 1))

    def test_findings_are_warnings_on_stderr_and_in_the_json(self):
        code, out, err, _ = self.results[("evaluate --json", "direction_flag@transform")]
        warning = PLACES["transform"] + " left the direction flag set; the host put it back"
        self.assertEqual((code, err), (0, ("gaugehost: warning: %s\n" % warning).encode()))
        self.assertEqual(json.loads(out)["findings"], [warning])
        code, out, err, _ = self.results[("evaluate", "sse_unmasked@transform")]
        self.assertEqual(code, 0, err)
        self.assertNotIn(b"finding", out)
        self.assertRegex(self.one_line(err), "^gaugehost: warning: " + re.escape(PLACES["transform"]) +
                         FINDINGS["sse_unmasked"]["transform"])
        code, out, err, _ = self.results[("bench", "x87_unmasked@transform")]
        self.assertEqual(code, 0, err)
        self.assertIn(b"not timed: it leaves a control word, a flag or the x87 stack changed", out)
        # bench names each transform by where it lies and the inputs that share it.
        self.assertRegex(self.one_line(err), r"^gaugehost: warning: transform \+0x[0-9a-f]+ \(elements 1 x, 2 x\) "
                                             r"left the x87 control word at 0x0240")

    def test_every_json_document_carries_the_findings(self):
        for name in ("inspect", "gallery", "bench", "render"):
            with self.subTest(name):
                code, out, err, _ = self.results[(name + " --json", "x87_stack@routine")]
                self.assertEqual(code, 0, err)
                warning = self.one_line(err)
                self.assertRegex(warning, "^gaugehost: warning: " + re.escape(PLACES["routine"]) + ROUTINE_STACK)
                self.assertEqual(json.loads(out)["findings"], [warning[len("gaugehost: warning: "):]])

    def test_under_strict_a_finding_is_an_error_and_nothing_is_written(self):
        for key, place, what in [
            (("render --strict", "direction_flag@transform"), "transform", "the direction flag set"),
            (("render --strict", "x87_stack@routine"), "routine", "2 values on the x87 register stack"),
            (("evaluate --strict --json", "x87_unmasked@entry"), "entry", "the x87 control word at 0x0240"),
        ]:
            with self.subTest(key):
                code, out, err, _ = self.results[key]
                self.assertEqual(code, 2, err)
                line = self.one_line(err)
                self.assertTrue(line.startswith("gaugehost: %s left %s" % (PLACES[place], what)), line)
                self.assertTrue(line.endswith(" (an error under --strict)"), line)
                if "--json" in key[0]:
                    self.assertEqual(json.loads(out), json_error(line, 2))
                else:
                    self.assertEqual(out, b"")
        self.assertEqual(os.listdir(self.folder), [])

    def test_the_x87_stack_is_put_back_after_every_call(self):
        # Two values left at each of two calls an evaluation: without the repair the
        # eight registers would overflow by the second evaluation, and every result
        # after that would be NaN. The depth is read on each place's first 16 calls
        # only, and put back after every call: 24 evaluations go beyond.
        code, out, err, _ = self.results[("session", "x87_stack@transform")]
        self.assertEqual(code, 0, err)
        answers = [json.loads(line) for line in out.decode().splitlines()]
        self.assertEqual(len(answers), 24, out)
        for answer in answers:
            self.assertEqual([element["inputs"][0]["result"] for element in answer["elements"]], [-35, -35], answer)
        self.assertEqual(err.count(b"\n"), 1, err)
        self.assertIn(b"gaugehost: warning: " + PLACES["transform"].encode() + b" left 3 values", err)

    def test_an_error_line_comes_after_the_warnings(self):
        # A file that cannot be written (exit 1); a gauge without mouse areas to click (exit 2).
        for key, exit_code in [(("render to a missing folder", "x87_stack@routine"), 1),
                               (("click", "x87_stack@routine"), 2)]:
            with self.subTest(key):
                code, out, err, _ = self.results[key]
                self.assertEqual(code, exit_code, err)
                lines = err.decode().splitlines()
                self.assertEqual(len(lines), 2, err)
                self.assertRegex(lines[0], "^gaugehost: warning: " + re.escape(PLACES["routine"]) + ROUTINE_STACK)
                self.assertTrue(lines[1].startswith("gaugehost: ") and "warning" not in lines[1], lines[1])

    def test_the_host_library_contains_faults_in_its_own_process(self):
        # The probe is a test program of our own, with the C library's text output (CR LF).
        code, out, err, _ = self.results[("probe", None)]
        self.assertEqual((code, out.replace(b"\r\n", b"\n"), err), (0, b"evaluated 14 inputs\n", b""))
        for hostile, line in [
            ("divide_by_zero@transform", "the module faulted in %s: integer division by zero" % PLACES["transform"]),
            ("access_violation@entry", "the module faulted in %s: access violation" % PLACES["entry"]),
        ]:
            with self.subTest(hostile):
                code, out, err, _ = self.results[("probe", hostile)]
                self.assertEqual((code, out), (2, b""), err)
                self.assertTrue(err.decode().startswith("gaugehost: " + line), err)
                self.assertEqual(err.count(b"\n"), 1, err)


class Killed(unittest.TestCase):
    def test_a_worker_killed_in_module_code_names_the_code(self):
        folder = fresh_folder(SCRATCH, "killed")
        module = os.path.join(folder, "killed-%d.gau" % os.getpid())  # a name no other process has
        shutil.copyfile(HOSTILE, module)
        env = dict(os.environ, HOSTILE_GAUGE="endless_loop@transform")
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            supervisor = subprocess.Popen([WINE_RUN, GAUGEHOST, "evaluate", "--time-limit", "60", module],
                                          stdout=out, stderr=err, env=env)
            worker = None
            deadline = time.monotonic() + 20
            while worker is None and time.monotonic() < deadline:
                time.sleep(0.1)
                for pid in filter(str.isdigit, os.listdir("/proc")):
                    try:
                        with open("/proc/%s/cmdline" % pid, "rb") as f:
                            command_line = f.read()
                    except OSError:
                        continue
                    if b"--worker-record=" in command_line and os.path.basename(module).encode() in command_line:
                        worker = int(pid)
            self.assertIsNotNone(worker, "no worker process seen")
            # In the endless transform once it has spun for half a second of processor time.
            while time.monotonic() < deadline:
                with open("/proc/%d/stat" % worker) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[11]) + int(fields[12]) >= os.sysconf("SC_CLK_TCK") // 2:
                    break
                time.sleep(0.05)
            os.kill(worker, 9)
            code = supervisor.wait(timeout=30)
            err.seek(0)
            line = err.read().decode()
        self.assertEqual(code, 2, line)
        self.assertRegex(line, r"^gaugehost: the module faulted in %s: the worker process ended abruptly"
                               r"( \(exit code [0-9a-fx]+\))? with nothing left to report the fault .*\n$" %
                         re.escape(PLACES["transform"]))


class SystemLoader(unittest.TestCase):
    def test_a_fault_in_the_loader_names_the_loader(self):
        # The shipped module with a preferred base where gaugehost itself lies, so that
        # the loader must relocate it, and a relocation block that claims to be huge.
        import pefile
        pe = pefile.PE(GAU)
        data = bytearray(pe.__data__)
        struct_offset = pe.OPTIONAL_HEADER.get_file_offset()
        data[struct_offset + 28:struct_offset + 32] = (0x400000).to_bytes(4, "little")
        relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[5].VirtualAddress
        block = pe.get_offset_from_rva(relocations)
        data[block + 4:block + 8] = (0x7FFF0000).to_bytes(4, "little")
        path = os.path.join(fresh_folder(SCRATCH, "loader"), "damaged-relocations.gau")
        with open(path, "wb") as f:
            f.write(data)
        for command in ("inspect", "evaluate"):
            with self.subTest(command):
                code, out, err, _ = run([GAUGEHOST, command, path])
                self.assertEqual((code, out), (2, b""), err)
                self.assertRegex(err.decode(), r"^gaugehost: the system's loader faulted while loading the module, "
                                               r"outside the module's code: access violation \(0xc0000005 at 0x[0-9a-f]{8}\)\n$")


if __name__ == "__main__":
    unittest.main(verbosity=2)

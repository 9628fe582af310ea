"""Runs a program for a test and returns (exit code, stdout, stderr) as text.

Output goes through files, not pipes: a wineserver started by the run inherits the
descriptors and would hold a pipe open for seconds after the program has ended."""
import concurrent.futures
import subprocess
import tempfile


def run_program(command, timeout=60, errors="strict"):
    # errors="replace" for output that may hold any bytes (names read from a damaged module).
    with tempfile.TemporaryFile("w+", errors=errors) as out, tempfile.TemporaryFile("w+", errors=errors) as err:
        try:
            code = subprocess.run(command, stdout=out, stderr=err, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return -1, "", "no answer within %d s\n" % timeout
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()


def run_program_binary(command, input_bytes=b"", timeout=60, env=None, binary_stderr=False):
    """The same with `input_bytes` as standard input; stdout comes back as bytes, and
    stderr too with `binary_stderr`, for tests that check its exact bytes. `env` is the
    program's whole environment (None: this process's)."""
    with tempfile.TemporaryFile() as stdin, tempfile.TemporaryFile() as out, \
            (tempfile.TemporaryFile() if binary_stderr else tempfile.TemporaryFile("w+", errors="replace")) as err:
        stdin.write(input_bytes)
        stdin.seek(0)
        try:
            code = subprocess.run(command, stdin=stdin, stdout=out, stderr=err, env=env, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            message = "no answer within %d s\n" % timeout
            return -1, b"", message.encode() if binary_stderr else message
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()


def run_all(run, commands):
    """run(*arguments) for each command's arguments, two at a time; the results in order."""
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        return list(pool.map(lambda args: run(*args), commands))

"""Runs a program for a test and returns (exit code, stdout, stderr) as text.

Output goes through files, not pipes: a wineserver started by the run inherits the
descriptors and would hold a pipe open for seconds after the program has ended."""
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


def run_program_binary(command, input_bytes=b"", timeout=60):
    """The same with `input_bytes` as standard input; stdout comes back as bytes."""
    with tempfile.TemporaryFile() as stdin, tempfile.TemporaryFile() as out, \
            tempfile.TemporaryFile("w+", errors="replace") as err:
        stdin.write(input_bytes)
        stdin.seek(0)
        try:
            code = subprocess.run(command, stdin=stdin, stdout=out, stderr=err, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return -1, b"", "no answer within %d s\n" % timeout
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()

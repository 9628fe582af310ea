"""hsibench serve started for a test, and waited for until it prints its address."""
import re
import subprocess
import time


def start_bench(command, log):
    """Runs `command` (hsibench serve ... --port 0) with its output in the file `log`;
    returns (process, port) once the address is printed."""
    with open(log, "w") as out:
        process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT)
    deadline = time.time() + 60
    while time.time() < deadline:
        with open(log) as out:
            found = re.search(r"http://127\.0\.0\.1:(\d+)/", out.read())
        if found:
            return process, int(found.group(1))
        if process.poll() is not None:
            break
        time.sleep(0.05)
    process.kill()
    raise AssertionError("hsibench serve did not start: " + open(log).read())

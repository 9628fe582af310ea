"""The front end's speed figures: `hsibench bench` (session frames through the pipe,
a 60-second flight written on one core), then the live bench in headless Chromium:
the time from a control moved to its picture shown, and the pictures shown per second
while a control sweeps. Figures, not a test: run it with /usr/bin/python3.

usage: front/bench/bench.py [MODULE]   (default: build/gau/Quellar_HSI.gau)"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from browser import start_chromium  # noqa: E402

HSIBENCH = os.path.join(ROOT, "build", "front", "hsibench")
MODULE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "gau", "Quellar_HSI.gau")

# Moves the heading slider as a person drags it: its value, then an input event.
MOVE = """
const slider = document.getElementById('heading-range');
slider.value = arguments[0];
slider.dispatchEvent(new Event('input'));"""

SWEEP = """
const done = arguments[arguments.length - 1];
const slider = document.getElementById('heading-range');
const first = window.hsi.shown, start = performance.now();
let heading = 0;
const timer = setInterval(() => {
  heading = (heading + 0.5) % 360;
  slider.value = heading;
  slider.dispatchEvent(new Event('input'));
  if (performance.now() - start > arguments[0] * 1000) {
    clearInterval(timer);
    done([window.hsi.shown - first, (performance.now() - start) / 1000]);
  }
}, 2);"""


def figure(label, value, unit, note=""):
    print("  %-58s %9.1f %-8s %s" % (label, value, unit, note))
    sys.stdout.flush()


def main():
    with open("/proc/loadavg") as load:
        print("load average before: %s (%d processors visible)" % (load.read().split()[0],
                                                                  len(os.sched_getaffinity(0))))
    subprocess.run([HSIBENCH, "bench", MODULE], check=True)

    log = tempfile.NamedTemporaryFile("w+", prefix="hsibench-serve-", suffix=".log")
    server = subprocess.Popen([HSIBENCH, "serve", "--port", "0", MODULE], stdout=log, stderr=subprocess.STDOUT)
    driver = None
    try:
        address = None
        while address is None and server.poll() is None:
            time.sleep(0.05)
            log.seek(0)
            found = re.search(r"http://127\.0\.0\.1:\d+/", log.read())
            address = found.group(0) if found else None
        driver = start_chromium()
        driver.set_script_timeout(30)
        driver.get(address)
        while not driver.execute_script("return window.hsi.shown > 0"):
            time.sleep(0.02)

        driver.execute_script("window.hsi.latencies = []")
        for step in range(60):
            driver.execute_script(MOVE, 10 + step * 5)
            time.sleep(0.1)  # each move alone, as a person makes one
        latencies = driver.execute_script("return window.hsi.latencies")
        figure("browser: a control moved to its picture shown, median", statistics.median(latencies), "ms",
               "target 30 (%d moves, slowest %.1f ms)" % (len(latencies), max(latencies)))

        shown, seconds = driver.execute_async_script(SWEEP, 3)
        figure("browser: pictures shown per second while a control sweeps", shown / seconds, "per s", "target 60")
    finally:
        if driver is not None:
            driver.quit()
        server.terminate()
        server.wait(timeout=20)
    with open("/proc/loadavg") as load:
        print("load average after: %s" % load.read().split()[0])


if __name__ == "__main__":
    main()

"""The front end's speed figures: `hsibench bench` (session frames through the pipe,
a 60-second flight written on one core), a flight of 100,000 knob clicks; the live
bench's server against hostile clients (how long a real request waits while 200
half-open connections are held, its memory after 100 rejected large bodies); then the
live bench in headless Chromium: the time from a control moved to its picture shown,
the pictures shown per second while a control sweeps and, in "instrument only" at the
full size of a 1280 x 900 window, while a script changes the state 60 times a second,
and the time from a worker killed to the new worker's picture on the page; and a 60 Hz
feed over UDP: the time from a sample received to its picture on the canvas, and the
pictures shown per second in "instrument only" in a 1280 x 900 window. Figures, not a
test: run it with
/usr/bin/python3.

usage: front/bench/bench.py [MODULE]   (default: build/gau/Quellar_HSI.gau)"""
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from bench_server import exchange, kill_worker, request_bytes, start_bench  # noqa: E402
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


def flight_of_clicks(folder):
    """hsibench fly of 100,000 clicks over 2,000 keyframes, on a small panel."""
    scenario = os.path.join(folder, "clicks.json")
    keyframes = [{"time": 0, "course": 10}] + [{"time": 0.05 * i, "clicks": [[48, 310]] * 50} for i in range(1, 2001)]
    with open(scenario, "w") as file:
        json.dump({"frameRate": 20, "width": 40, "height": 47, "keyframes": keyframes}, file)
    start = time.time()
    subprocess.run([HSIBENCH, "fly", scenario, MODULE, "-o", os.path.join(folder, "clicks.webp")], check=True,
                   stdout=subprocess.DEVNULL)
    figure("fly: 100,000 clicks over 2,000 keyframes, 40 x 47", time.time() - start, "s", "(2,001 frames)")


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        return int(next(line for line in status if line.startswith("VmRSS:")).split()[1])


def server_figures(server, port):
    frame = request_bytes("POST", "/api/frame", port, b'{"variables": {"heading": 33}}',
                          {"Content-Type": "application/json"})

    def request_times(count):
        times = []
        for _ in range(count):
            start = time.perf_counter()
            status, _, _ = exchange(port, frame)
            times.append((time.perf_counter() - start) * 1000)
            assert status == 200, status
        return times

    alone = request_times(50)
    held = []
    for _ in range(200):
        connection = socket.create_connection(("127.0.0.1", port))
        connection.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % port)  # and never the end
        held.append(connection)
    beside = request_times(50)
    for connection in held:
        connection.close()
    figure("server: a frame request alone, median", statistics.median(alone), "ms", "(slowest %.1f ms)" % max(alone))
    figure("server: the same while 200 half-open connections are held", max(beside), "ms",
           "target 100, the slowest of 50 (median %.1f ms)" % statistics.median(beside))

    large = request_bytes("POST", "/api/frame", port, b" " * (8 << 20), {"Content-Type": "application/json"})

    def refuse(count):
        for _ in range(count):
            status, _, _ = exchange(port, large)
            assert status == 413, status

    refuse(10)  # the buffers that any refusal needs are there first
    before = resident_kib(server.pid)
    refuse(100)
    after = resident_kib(server.pid)
    figure("server: memory before 100 rejected bodies of 8 MiB", before / 1024, "MiB", "(after 10 of them)")
    figure("server: memory after them", after / 1024, "MiB", "target: no growth (%+d KiB)" % (after - before))


def instrument_only(address, width, height):
    """Headless Chromium showing the page in "instrument only" in a window whose inside
    is width x height; returns the driver and the canvas's size once it shows a picture."""
    driver = start_chromium(width, height)
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",  # the window's inside, all of it
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
    driver.get(address + "?view=instrument")
    while not driver.execute_script("return window.hsi.shown > 0 && window.hsi.idle()"):
        time.sleep(0.02)
    return driver, driver.execute_script("const p = document.getElementById('picture'); return [p.width, p.height]")


def pictures_following_a_60_hz_source(address, port, seconds=5):
    """Pictures shown per second by a page in "instrument only" filling a 1280 x 900
    window, while a script sets the heading 60 times a second through /api/frame, as
    a feed of that rate would change the state."""
    driver, size = instrument_only(address, 1280, 900)
    try:
        first = driver.execute_script("return window.hsi.shown")
        start = time.perf_counter()
        sets = 0
        while time.perf_counter() - start < seconds:
            body = json.dumps({"variables": {"heading": sets * 0.5 % 360}}).encode()
            status, _, _ = exchange(port, request_bytes("POST", "/api/frame", port, body,
                                                        {"Content-Type": "application/json"}))
            assert status == 200, status
            sets += 1
            time.sleep(max(0.0, start + sets / 60 - time.perf_counter()))
        elapsed = time.perf_counter() - start
        shown = driver.execute_script("return window.hsi.shown") - first
    finally:
        driver.quit()
    figure("browser: pictures shown per second, 60 Hz source, %d x %d" % tuple(size), shown / elapsed, "per s",
           "target 55 (%d states set, %.0f a second)" % (sets, sets / elapsed))


def worker_killed_to_new_picture(driver, module):
    """Seconds from the worker's kill to a new picture on the page, median of 3."""
    times = []
    for _ in range(3):
        shown = driver.execute_script("return window.hsi.shown")
        start = time.time()
        kill_worker(module)
        while not driver.execute_script("return window.hsi.idle() && window.hsi.shown > %d" % shown):
            time.sleep(0.005)
        times.append(time.time() - start)
        time.sleep(0.5)
    figure("browser: a worker killed to the new picture on the page", statistics.median(times) * 1000, "ms",
           "target 1000 (median of 3, slowest %.0f ms)" % (max(times) * 1000))


def feed_figures(folder, module):
    """A 60 Hz feed of JSON lines over UDP, the heading turning, followed by the page in
    "instrument only", in a window of the design size (1x) and in one of 1280 x 900:
    how old each sample is when its picture reaches the canvas, and the pictures shown
    per second."""
    log = os.path.join(folder, "feed.log")
    server, address, _ = start_bench([HSIBENCH, "serve", "--port", "0", "--feed", "udp:0", module], log)
    with open(log) as out:
        feed_port = int(out.read().split("UDP 127.0.0.1 port ")[1].split()[0])
    sending = True

    def send():
        sender, start, count = socket.socket(socket.AF_INET, socket.SOCK_DGRAM), time.perf_counter(), 0
        while sending:
            count += 1
            sender.sendto(b'{"heading": %.1f, "deviation_dots": 0.5}\n' % (count * 0.5 % 360), ("127.0.0.1", feed_port))
            time.sleep(max(0.0, start + count / 60 - time.perf_counter()))

    thread = threading.Thread(target=send)
    thread.start()
    try:
        for width, height, seconds in ((292, 342, 5), (1280, 900, 5)):
            driver, size = instrument_only(address, width, height)
            try:
                time.sleep(1)
                driver.execute_script("window.hsi.feedAges = []")
                first = driver.execute_script("return window.hsi.shown")
                time.sleep(seconds)
                shown = driver.execute_script("return window.hsi.shown") - first
                ages = sorted(driver.execute_script("return window.hsi.feedAges"))
            finally:
                driver.quit()
            where = "a 60 Hz feed, %d x %d window (%d x %d)" % (width, height, *size)
            figure(where + ": sample to picture, median", statistics.median(ages), "ms",
                   "target 20 at 1x (95th percentile %.1f ms, target 35)" % ages[int(0.95 * (len(ages) - 1))])
            figure(where + ": pictures shown per second", shown / seconds, "per s", "target 55")
    finally:
        sending = False
        thread.join()
        server.terminate()
        server.wait(timeout=20)


def main():
    with open("/proc/loadavg") as load:
        print("load average before: %s (%d processors visible)" % (load.read().split()[0],
                                                                  len(os.sched_getaffinity(0))))
    subprocess.run([HSIBENCH, "bench", MODULE], check=True)

    folder = tempfile.mkdtemp(prefix="hsibench-bench-")
    flight_of_clicks(folder)
    module = os.path.join(folder, "bench_served.gau")  # its own path, so that its worker can be found
    shutil.copyfile(MODULE, module)
    server, address, port = start_bench([HSIBENCH, "serve", "--port", "0", module], os.path.join(folder, "serve.log"))
    driver = None
    try:
        server_figures(server, port)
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
        size = "%d x %d" % tuple(driver.execute_script(
            "const p = document.getElementById('picture'); return [p.width, p.height]"))
        figure("browser: a control moved to its picture shown, median", statistics.median(latencies), "ms",
               "target 30 (%d moves, slowest %.1f ms, at %s)" % (len(latencies), max(latencies), size))

        shown, seconds = driver.execute_async_script(SWEEP, 3)
        figure("browser: pictures shown per second while a control sweeps", shown / seconds, "per s",
               "target 60 (at %s)" % size)
        worker_killed_to_new_picture(driver, module)
        pictures_following_a_60_hz_source(address, port)
    finally:
        if driver is not None:
            driver.quit()
        server.terminate()
        server.wait(timeout=20)
    try:
        feed_figures(folder, module)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    with open("/proc/loadavg") as load:
        print("load average after: %s" % load.read().split()[0])


if __name__ == "__main__":
    main()

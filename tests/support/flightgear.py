"""FlightGear run headless for its radios and flight data: the null flight model, so
that the aircraft goes wherever its position is set, under Xvfb inside a D-Bus
session, with its property server on a free port of the loopback. Every instance has
a home of its own (FG_HOME), so several can run at once, and is ended with its whole
process group, by close() or when the test's process is gone."""
import os
import shutil
import signal
import socket
import subprocess
import time

FGFS = "/usr/games/fgfs"
MISSING = "FlightGear and Xvfb are not installed: run tools/install-deps --tests (as root)"


def missing():
    """Why FlightGear cannot run here, or None."""
    if not all(shutil.which(tool) for tool in (FGFS, "xvfb-run", "xauth", "dbus-run-session")):
        return MISSING
    return None


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class FlightGear:
    """A running FlightGear; `options` are further fgfs options (the radios' tuning);
    `fdm` another flight model ("ufo": the aircraft flies on by itself)."""

    def __init__(self, home, options=(), ready_within=240, fdm="null"):
        os.makedirs(home, exist_ok=True)
        self.port = free_port()
        command = [
            # A watcher in FlightGear's process group ends the group once this process
            # is gone, however it went (a test runner's time limit kills it outright).
            "sh", "-c", 'watched=$1; shift; (while kill -0 "$watched" 2>/dev/null; do sleep 1; done; kill 0) & '
            'exec "$@"', "sh", str(os.getpid()),
            "dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 640x480x24", FGFS,
            "--fdm=" + fdm, "--aircraft=ufo",
            # A property server that answers at 100 Hz (the bare --props=PORT form polls slowly).
            "--props=socket,bi,100,127.0.0.1,%d,tcp" % self.port,
            # The least drawing that keeps it running: a tiny window, no weather, scenery
            # downloads, traffic, sound or random objects.
            "--geometry=64x64", "--visibility=500",
            "--disable-sound", "--disable-ai-traffic", "--disable-ai-models", "--disable-real-weather-fetch",
            "--disable-terrasync", "--disable-clouds", "--disable-clouds3d", "--disable-random-objects",
            "--disable-random-vegetation", "--disable-random-buildings", "--disable-splash-screen",
            "--disable-hud", "--disable-panel", "--timeofday=noon",
            # Nothing of the world drawn: software rendering of the terrain near the
            # ground can take a second a frame, and the radios need none of it.
            *("--prop:/sim/rendering/draw-mask/%s=false" % layer for layer in ("terrain", "models", "aircraft", "clouds")),
            # At most 60 frames a second, the feed's rate: unthrottled, drawing so little,
            # it ran at about 765 a second on more than two cores (213 %; 45 % at 60).
            "--prop:/sim/frame-rate-throttle-hz=60",
            *options]
        environment = dict(os.environ, FG_HOME=home)
        self.log_path = os.path.join(home, "fgfs.log")
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                            env=environment, start_new_session=True)
        self.connection = None
        self.pending = b""
        try:
            self._wait_until_ready(ready_within)
        except BaseException:
            self.close()
            raise

    def _wait_until_ready(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("fgfs ended (exit %d) before it was ready; its log: %s"
                                   % (self.process.returncode, self.log_path))
            if self.connection is None:
                try:
                    self.connection = socket.create_connection(("127.0.0.1", self.port), timeout=30)
                    self.connection.sendall(b"data\r\n")  # answers without prompts
                except OSError:
                    self.connection = None
            if self.connection is not None and self.get("/sim/sceneryloaded") == "true":
                return
            time.sleep(0.5)
        raise RuntimeError("fgfs was not ready within %d s; its log: %s" % (seconds, self.log_path))

    def get(self, path):
        self.connection.sendall(("get %s\r\n" % path).encode())
        while b"\r\n" not in self.pending:
            chunk = self.connection.recv(4096)
            if not chunk:
                raise RuntimeError("fgfs closed its property server")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\r\n", 1)
        return line.decode().strip()

    def set(self, path, value):
        self.connection.sendall(("set %s %s\r\n" % (path, value)).encode())

    def close(self):
        if self.connection is not None:
            self.connection.close()
        for ending in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, ending)
            except ProcessLookupError:
                break  # the group is gone
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                pass
            if ending == signal.SIGTERM:
                time.sleep(1)  # Xvfb and D-Bus go after fgfs

"""Wine prefixes for the launcher's tests: copies of a made prefix that cost no disk
and no make, what a whole prefix holds, and runs with a terminal on standard error."""
import os
import pty
import select
import shutil
import subprocess
import tempfile
import time

# What wine-run looks for before Wine runs.
VITAL_PARTS = ["drive_c/windows/system32/kernel32.dll", "drive_c/windows/system32/ntdll.dll",
               "system.reg", "user.reg", "userdef.reg", ".update-timestamp", "dosdevices/c:", "dosdevices/z:"]
REGISTRY = ["system.reg", "user.reg", "userdef.reg"]
SERVER_LINK = ".wine-run.server"


def linked_copy(prefix, to):
    """A copy of the made PREFIX at TO: its files hard-linked where the two share a
    disk (Wine never writes them in place), the registry copied (the server replaces
    it), and without the link to the original's server, so that a run boots its own."""
    os.makedirs(os.path.dirname(to), exist_ok=True)
    if subprocess.run(["cp", "-al", prefix, to], stderr=subprocess.DEVNULL).returncode != 0:
        shutil.rmtree(to, ignore_errors=True)
        subprocess.run(["cp", "-a", prefix, to], check=True)
    for name in REGISTRY:
        os.unlink(os.path.join(to, name))
        shutil.copy2(os.path.join(prefix, name), os.path.join(to, name))
    for name in [SERVER_LINK, ".wine-run.socket", ".wine-run.lock"]:
        if os.path.lexists(os.path.join(to, name)):
            os.unlink(os.path.join(to, name))
    return to


def missing_parts(prefix):
    return [part for part in VITAL_PARTS if not os.path.exists(os.path.join(prefix, part))]


def end_servers(folder, as_user=()):
    """Ends the Wine servers of the prefixes in FOLDER and below, all at once; a
    server is found by its user's id, so AS_USER runs the ender as the prefixes' user."""
    enders = []
    for root, names, files in os.walk(folder):
        if "system.reg" in files:
            enders.append(subprocess.Popen([*as_user, "wineserver", "-k"], env=dict(os.environ, WINEPREFIX=root),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            names.clear()
    for ender in enders:
        ender.wait()


def can_mount_privately():
    """Whether a tmpfs can be mounted in a mount namespace of its own (root, and a
    machine or container that allows it)."""
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return False
    with tempfile.TemporaryDirectory() as folder:
        return subprocess.run(["unshare", "-m", "mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", folder],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def run_on_terminal(command, env, timeout=120, preexec_fn=None):
    """Runs COMMAND with a terminal as its standard error; returns (exit code,
    standard output, the terminal's lines, seconds)."""
    controller, terminal = pty.openpty()
    started = time.monotonic()
    with tempfile.TemporaryFile("w+") as out:
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=terminal,
                                   preexec_fn=preexec_fn)
        os.close(terminal)
        said = b""
        code = None
        while code is None or select.select([controller], [], [], 0)[0]:
            if time.monotonic() - started > timeout:
                process.kill()
                code = process.wait()
                break
            if select.select([controller], [], [], 0.05)[0]:
                try:
                    said += os.read(controller, 4096)
                except OSError:  # every holder of the terminal has closed it
                    code = process.wait()
                    break
            code = process.poll() if code is None else code
        os.close(controller)
        out.seek(0)
        lines = said.decode("utf-8", "replace").replace("\r\n", "\n").splitlines()
        return code, out.read(), lines, time.monotonic() - started

"""hsibench serve for the tests and benchmarks of the live bench: started on a free
port with its output in a file, the address it prints, raw HTTP exchanges, and the
host's worker process found (by the path of the module it serves, so that no other
bench's worker is touched) and killed."""
import os
import re
import signal
import socket
import subprocess
import time


def start_bench(command, log):
    """Starts `command` (hsibench serve ... --port 0) with its output in the file `log`;
    returns (process, the address it prints, its port)."""
    with open(log, "w") as out:
        process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT)
    deadline = time.time() + 60
    while time.time() < deadline:
        with open(log) as out:
            found = re.search(r"the live bench is at (http://[^/]+:(\d+)/\S*)", out.read())
        if found:
            return process, found.group(1), int(found.group(2))
        if process.poll() is not None:
            break
        time.sleep(0.05)
    process.kill()
    raise AssertionError("hsibench serve did not start: " + open(log).read())


def exchange(port, raw, host="127.0.0.1", timeout=10):
    """Sends raw request bytes on a connection of its own and reads the answer until
    the server closes or the body is whole; returns (status, headers by lower-case
    name, body bytes). Status 0: the server closed without answering."""
    with socket.create_connection((host, port), timeout=timeout) as connection:
        try:
            connection.sendall(raw)
        except (BrokenPipeError, ConnectionResetError):
            pass  # refused while sending: the answer may still be there
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = connection.recv(65536)
            if not chunk:
                break
            data += chunk
        if b"\r\n\r\n" not in data:
            return 0, {}, data
        head, body = data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        length = int(headers.get("content-length", "0"))
        while len(body) < length:
            chunk = connection.recv(65536)
            if not chunk:
                break
            body += chunk
        return int(lines[0].split()[1]), headers, body


def request_bytes(method, path, port, body=b"", headers=None, host="127.0.0.1"):
    """An HTTP/1.1 request that closes its connection; `headers` may repeat a name as a list."""
    lines = ["%s %s HTTP/1.1" % (method, path)]
    given = {"Host": "%s:%d" % (host, port), "Connection": "close"}
    given.update(headers or {})
    for name, value in given.items():
        for each in value if isinstance(value, list) else [value]:
            lines.append("%s: %s" % (name, each))
    if body or method == "POST":
        lines.append("Content-Length: %d" % len(body))
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body


def worker_pids(module):
    """The host's worker processes that serve the module at this path."""
    module = os.path.abspath(module)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as file:
                words = file.read().decode("utf-8", "replace").split("\0")
        except OSError:
            continue
        if any("--worker-record" in word for word in words) and module in words:
            found.append(int(entry))
    return found


def kill_worker(module, timeout=60):
    """SIGKILLs the worker that serves the module at this path, waiting for it to be there."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        pids = worker_pids(module)
        if pids:
            for pid in pids:
                os.kill(pid, signal.SIGKILL)
            return pids
        time.sleep(0.05)
    raise AssertionError("no worker serves " + module)

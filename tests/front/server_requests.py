"""The live bench's server against hostile and unlucky clients, without a browser:
requests nested too deep, too large, with two Host headers or a content type that only
starts like JSON, refused and followed by a working one; the headers that forbid
framing and other sources on every answer; half-open connections, more than the
server serves at once, that neither stop a real request nor stay; the state as JSON; the access token off loopback; a
worker killed, then one that fails at every start; and a quit while a frame is drawn.

usage: server_requests.py HSIBENCH WINE_RUN GAUGEHOST GAU SCRATCH"""
import json
import os
import re
import resource
import shutil
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from bench_server import exchange, kill_worker, request_bytes, start_bench  # noqa: E402
from run_program import run_program  # noqa: E402
from scratch import emptied_folder, fresh_folder  # noqa: E402

HSIBENCH, WINE_RUN, GAUGEHOST, GAU, SCRATCH = sys.argv[1:6]
del sys.argv[1:6]
HOST = ["--gaugehost", GAUGEHOST, "--wine-run", WINE_RUN]
JSON = {"Content-Type": "application/json"}


def serve(name, *options, module=GAU):
    folder = fresh_folder(SCRATCH, name)
    return start_bench([HSIBENCH, "serve", "--port", "0", *options, module, *HOST], os.path.join(folder, "serve.log"))


def quit_bench(process, port, headers=None):
    exchange(port, request_bytes("POST", "/api/quit", port, b"{}", dict(JSON, **(headers or {}))))
    return process.wait(timeout=60)


def frame_info(body):
    length = int.from_bytes(body[:4], "little")
    return json.loads(body[4:4 + length])


class HostileRequests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        emptied_folder(SCRATCH)
        run_program([WINE_RUN, GAUGEHOST, "--help"])  # the Wine prefix exists first
        cls.process, _, cls.port = serve("hostile")

    @classmethod
    def tearDownClass(cls):
        if cls.process.poll() is None:
            cls.process.kill()
            cls.process.wait()

    def ask(self, method, path, body=b"", headers=None):
        return exchange(self.port, request_bytes(method, path, self.port, body, headers))

    def test_refused_requests_leave_the_bench_serving(self):
        deep = b"[" * 100000 + b"]" * 100000
        cases = [
            ("a body nested 100,000 deep", request_bytes("POST", "/api/frame", self.port, deep, JSON),
             400, "nested more than 64 deep"),
            ("a value nested deep", request_bytes("POST", "/api/frame", self.port,
                                                  b'{"variables": {"heading": ' + b"[" * 5000 + b"]" * 5000 + b"}}",
                                                  JSON), 400, "nested more than 64 deep"),
            ("a body of 2 MiB", request_bytes("POST", "/api/frame", self.port, b" " * (2 << 20), JSON),
             413, "larger than 1 MiB"),
            ("a body of 200 MiB declared", request_bytes("POST", "/api/frame", self.port, b"", JSON)
             .replace(b"Content-Length: 0", b"Content-Length: 209715200"), 413, "larger than 1 MiB"),
            ("two Host headers", request_bytes("GET", "/api/state", self.port,
                                               headers={"Host": ["127.0.0.1:%d" % self.port, "evil.example"]}),
             400, "exactly one Host header"),
            ("a type that starts like JSON", request_bytes("POST", "/api/frame", self.port, b"{}",
                                                           {"Content-Type": "application/jsonx"}), 415, "send JSON"),
            ("JSON with another parameter", request_bytes("POST", "/api/frame", self.port, b"{}",
                                                          {"Content-Type": "application/json; x=1"}), 415, "send JSON"),
            ("a number beyond a double", request_bytes("POST", "/api/frame", self.port,
                                                       b'{"variables": {"heading": 1e400}}', JSON),
             400, "beyond the range of a double"),
            ("a key twice", request_bytes("POST", "/api/frame", self.port, b'{"width": 1, "width": 2}', JSON),
             400, 'the key "width" appears twice'),
            ("headers of 64 KiB", request_bytes("GET", "/", self.port, headers={"X-Filler": "x" * 65536}),
             431, "too large"),
            ("no HTTP at all", b"HELLO THERE\r\n\r\n", 400, "not an HTTP request"),
        ]
        for name, raw, status, text in cases:
            with self.subTest(name):
                got_status, _, body = exchange(self.port, raw)
                self.assertEqual(got_status, status, body[:200])
                self.assertIn(text, body.decode("utf-8", "replace"))
                self.assertEqual(self.ask("GET", "/api/point?x=48&y=310")[0], 200)  # still serving

    def test_every_answer_forbids_framing_other_sources_and_sniffing(self):
        for method, path, body, headers, status in [
                ("GET", "/", b"", {}, 200), ("GET", "/page.js", b"", {}, 200), ("GET", "/api/state", b"", {}, 200),
                ("GET", "/nothing", b"", {}, 404), ("GET", "/", b"", {"Origin": "http://evil.example"}, 403),
                ("POST", "/api/frame", b" " * (2 << 20), JSON, 413)]:
            with self.subTest(path=path, status=status):
                got_status, answer, _ = self.ask(method, path, body, headers)
                self.assertEqual(got_status, status)
                self.assertEqual(answer.get("x-frame-options"), "DENY")
                self.assertEqual(answer.get("content-security-policy"), "default-src 'self'; frame-ancestors 'none'")
                self.assertEqual(answer.get("x-content-type-options"), "nosniff")

    def test_half_open_connections_neither_stop_a_request_nor_stay(self):
        # More than the bench serves at once (900): the oldest half-open ones make room.
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
        count = 1000 if min(hard, 4096) > 1100 else 200
        held = []
        for _ in range(count):
            connection = socket.create_connection(("127.0.0.1", self.port), timeout=10)
            connection.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % self.port)  # and no more
            held.append(connection)
        started = time.time()
        try:
            status, _, body = self.ask("POST", "/api/frame", b'{"variables": {"heading": 12}}', JSON)
            self.assertEqual(status, 200)
            self.assertEqual(frame_info(body)["variables"]["heading"], 12)
            # Each loses its connection, made room with or at the deadline for a request's
            # headers (5 s).
            for connection in held:
                connection.settimeout(max(1, started + 15 - time.time()))
                try:
                    self.assertEqual(connection.recv(100), b"")
                except ConnectionResetError:
                    pass  # closed as the server made room
        finally:
            for connection in held:
                connection.close()

    def test_the_state_as_json(self):
        status, _, body = self.ask("POST", "/api/frame", b'{"variables": {"heading": 211, "gs": 0}}', JSON)
        self.assertEqual(status, 200)
        serial = frame_info(body)["serial"]
        status, answer, body = self.ask("GET", "/api/state")
        self.assertEqual((status, answer["content-type"]), (200, "application/json"))
        state = json.loads(body)
        self.assertEqual((state["format"], state["version"], state["serial"], state["source"]),
                         ("hsibench-state", 1, serial, "controls"))
        self.assertEqual((state["variables"]["heading"], state["variables"]["gs"]), (211, 0))
        self.assertEqual(sorted(state["variables"]),
                         ["course", "deviation", "distance", "glideslope", "gs", "heading", "nav"])
        self.assertEqual(state["worker"], {"restarts": 0, "failed": False, "notice": ""})


class Token(unittest.TestCase):
    """Off the default loopback address the page and its endpoints need the token."""

    def test_the_token(self):
        process, address, port = serve("token", "--listen", "127.0.0.2")
        log = os.path.join(SCRATCH, "token", "serve.log")
        try:
            found = re.fullmatch(r"http://127\.0\.0\.2:%d/\?token=([0-9a-f]{64})" % port, address)
            self.assertIsNotNone(found, address)
            token = found.group(1)
            cookie = "hsibench-token-%d=%s" % (port, token)

            def ask(method, path, headers=None, host="127.0.0.2"):
                given = dict(JSON, **(headers or {})) if method == "POST" else headers
                return exchange(port, request_bytes(method, path, port, b"{}" if method == "POST" else b"", given,
                                                    host=host), host="127.0.0.2")

            refused = [
                ("no token", "GET", "/", {}),
                ("no token for the state", "GET", "/api/state", {}),
                ("a wrong token", "GET", "/?token=" + "0" * 64, {}),
                ("a token cut short", "GET", "/?token=" + token[:63], {}),
                ("the token in an endpoint's query", "GET", "/api/state?token=" + token, {}),
                ("the token as a bearer", "GET", "/api/state", {"Authorization": "Bearer " + token}),
                ("the token in another cookie", "GET", "/api/state", {"Cookie": "token=" + token}),
                ("a wrong token in the cookie", "GET", "/api/state", {"Cookie": cookie[:-1] + "x"}),
                ("a frame without it", "POST", "/api/frame", {}),
                ("the channel without it", "GET", "/api/events",
                 {"Upgrade": "websocket", "Connection": "Upgrade", "Sec-WebSocket-Version": "13",
                  "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ=="}),
            ]
            for name, method, path, headers in refused:
                with self.subTest(name):
                    status, _, body = ask(method, path, headers)
                    self.assertEqual(status, 403, body)
                    self.assertIn(b"access token", body)
            status, answer, _ = ask("GET", "/?token=" + token)
            self.assertEqual((status, answer["location"]), (303, "/"))
            self.assertEqual(answer["set-cookie"], cookie + "; Path=/; HttpOnly; SameSite=Strict")
            for method, path in [("GET", "/"), ("GET", "/api/state"), ("POST", "/api/frame")]:
                with self.subTest("with the cookie", path=path):
                    self.assertEqual(ask(method, path, {"Cookie": "other=1; " + cookie})[0], 200)
            # The token opens no other name or page.
            self.assertEqual(ask("GET", "/api/state", {"Cookie": cookie}, host="localhost")[0], 403)
            self.assertEqual(ask("GET", "/api/state", {"Cookie": cookie, "Origin": "http://evil.example"})[0], 403)
            exchange(port, request_bytes("POST", "/api/quit", port, b"{}", dict(JSON, Cookie=cookie), host="127.0.0.2"),
                     host="127.0.0.2")
            self.assertEqual(process.wait(timeout=60), 0)
            with open(log) as out:
                text = out.read()
            self.assertEqual(text.count(token), 1, text)  # in the address printed at start, and nowhere else
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


class Worker(unittest.TestCase):
    def state(self, port):
        status, _, body = exchange(port, request_bytes("GET", "/api/state", port))
        self.assertEqual(status, 200)
        return json.loads(body)

    def wait_for_state(self, port, condition, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            state = self.state(port)
            if condition(state):
                return state
            time.sleep(0.05)
        self.fail("the bench's state never came to it: %s" % state)

    def test_a_killed_worker_then_one_that_fails_at_every_start(self):
        folder = fresh_folder(SCRATCH, "worker_module")
        module = os.path.join(folder, "worker_test.gau")
        shutil.copyfile(GAU, module)
        process, _, port = serve("worker", module=module)
        try:
            status, _, _ = exchange(port, request_bytes("POST", "/api/frame", port,
                                                        b'{"variables": {"heading": 123, "nav": 0}}', JSON))
            self.assertEqual(status, 200)
            kill_worker(module)
            state = self.wait_for_state(port, lambda s: s["worker"]["restarts"] == 1)
            notice = state["worker"]["notice"]
            self.assertIn("The host's worker ended (gaugehost: the worker process was ended from outside", notice)
            self.assertIn("a new one has taken over with the state restored", notice)
            self.assertNotIn("exit code 0", notice)
            self.assertFalse(state["worker"]["failed"])
            status, _, body = exchange(port, request_bytes("POST", "/api/frame", port, b"{}", JSON))
            self.assertEqual(status, 200)
            self.assertEqual((frame_info(body)["variables"]["heading"], frame_info(body)["variables"]["nav"]), (123, 0))

            # A module that can no longer be loaded: the next worker fails at its start, is
            # shown and is not started again.
            with open(module, "wb") as broken:
                broken.write(b"MZ, but nothing more")
            kill_worker(module)
            state = self.wait_for_state(port, lambda s: s["worker"]["failed"])
            self.assertEqual(state["worker"]["restarts"], 2)
            self.assertIn("The host's worker ends at every start (gaugehost: ", state["worker"]["notice"])
            self.assertIn("not a 32-bit Windows DLL", state["worker"]["notice"])
            time.sleep(1)
            self.assertEqual(self.state(port)["worker"]["restarts"], 2)
            status, _, body = exchange(port, request_bytes("POST", "/api/frame", port, b'{"variables": {"heading": 5}}',
                                                           JSON))
            self.assertEqual(status, 503)
            self.assertIn(b"ends at every start", body)
            self.assertEqual(exchange(port, request_bytes("GET", "/", port))[0], 200)
            self.assertEqual(quit_bench(process, port), 0)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


class Stopping(unittest.TestCase):
    def test_a_quit_while_a_frame_is_drawn_ends_the_bench(self):
        # The frame holds the bench's thread past its worker watch's tick; the quit
        # comes meanwhile, and the frame's answer after the server has stopped.
        process, _, port = serve("stopping")
        try:
            frame = socket.create_connection(("127.0.0.1", port), timeout=20)
            frame.sendall(request_bytes("POST", "/api/frame", port, b'{"width": 2048, "height": 2048}', JSON))
            time.sleep(0.05)
            self.assertEqual(quit_bench(process, port), 0)
            frame.close()
            with open(os.path.join(SCRATCH, "stopping", "serve.log")) as log:
                self.assertTrue(log.read().endswith("hsibench: stopped\n"))
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)

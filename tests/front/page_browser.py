"""The live bench in a real browser: hsibench serve with headless Chromium driven
through Selenium. The heading control moved and the knob's right half clicked on the
picture give the picture that gaugehost render gives for that state, pixel for pixel,
and the bearing drums in the page's values read the new course; the pointer takes the
cursor its area names; the scale, the overlay and a flight work (played from 0, it
asks for no time before it); requests that are not for the bench's own address and
page, or carry bad values, are refused; two tabs show one state; a killed worker is
replaced, the page naming the cause and showing the picture it showed; the server
stops cleanly when asked, and the page sends nothing more.

usage: page_browser.py HSIBENCH WINE_RUN GAUGEHOST GAU SCRATCH"""
import base64
import concurrent.futures
import http.client
import json
import os
import shutil
import signal
import sys
import time
import unittest
import urllib.parse

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from bench_server import kill_worker, start_bench  # noqa: E402
from browser import start_chromium  # noqa: E402
from rendering import rendered_pixels  # noqa: E402
from run_program import run_program  # noqa: E402
from scratch import emptied_folder  # noqa: E402

HSIBENCH, WINE_RUN, GAUGEHOST, GAU, SCRATCH = sys.argv[1:6]
del sys.argv[1:6]


def start_server(name, *options):
    """hsibench serve of a copy of the module in the scratch folder (so that its worker
    can be found by its path), on a free port; returns (process, its output file, port, the address it
    prints)."""
    os.makedirs(SCRATCH, exist_ok=True)
    module = os.path.join(SCRATCH, name + "_page_bench.gau")
    shutil.copyfile(GAU, module)
    log = os.path.join(SCRATCH, name + ".log")
    process, address, port = start_bench([HSIBENCH, "serve", "--port", "0", *options, module, "--gaugehost", GAUGEHOST,
                                          "--wine-run", WINE_RUN], log)
    return process, log, port, address


def render(args, name):
    return rendered_pixels([WINE_RUN, GAUGEHOST], GAU, args, os.path.join(SCRATCH, name + ".png"))


def wait_for(driver, script, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("the page never came to: " + script)


SHOWN_PIXELS = """
const canvas = document.getElementById(arguments[0]);
const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
let text = "";
for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
return [canvas.width, canvas.height, btoa(text)];
"""

SETTLED = "return window.hsi.idle() && window.hsi.lastInfo"

# Every request the page sends from now on, as [address, body].
RECORD_REQUESTS = """
window.sent = [];
window.originalFetch = window.originalFetch || window.fetch;
window.fetch = (address, options) => {
  window.sent.push([String(address), options && options.body]);
  return window.originalFetch(address, options);
};"""


def shown(driver, canvas="picture"):
    width, height, pixels = driver.execute_script(SHOWN_PIXELS, canvas)
    return (width, height), base64.b64decode(pixels)


def request(port, method, path, body=None, headers=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.request(method, path, body=body, headers=headers or {})
    response = connection.getresponse()
    result = response.status, response.read().decode("utf-8", "replace")
    connection.close()
    return result


class LiveBench(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        emptied_folder(SCRATCH)
        run_program([WINE_RUN, GAUGEHOST, "--help"])  # the Wine prefix exists first
        cls.server, cls.log, cls.port, _ = start_server("serve")
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            expected = pool.submit(render, ["--heading", "123", "--click", "48,310"], "heading123")
            expected2 = pool.submit(render, ["--heading", "123", "--click", "48,310", "--size", "584x684"],
                                    "heading123x2")
            cls.driver = start_chromium()
            cls.expected, cls.expected2 = expected.result(), expected2.result()
        cls.driver.get("http://127.0.0.1:%d/" % cls.port)
        wait_for(cls.driver, "return window.hsi.shown > 0")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        if cls.server.poll() is None:
            cls.server.kill()
            cls.server.wait()

    def move_mouse_to(self, x, y):
        picture = self.driver.find_element(By.ID, "picture")
        ActionChains(self.driver).move_to_element_with_offset(
            picture, x - picture.size["width"] // 2, y - picture.size["height"] // 2).perform()
        return picture

    def test_1_heading_control_and_knob_click_give_the_rendered_state(self):
        heading = self.driver.find_element(By.ID, "heading-number")
        heading.clear()
        heading.send_keys("123", Keys.ENTER)
        wait_for(self.driver, SETTLED + ".variables.heading === 123")
        self.move_mouse_to(48, 310)  # the knob's right half
        ActionChains(self.driver).click().perform()
        info = wait_for(self.driver, SETTLED + ".variables.course === 56 && window.hsi.lastInfo")
        self.assertEqual(info["click"], {"hit": True, "applied": True, "courseBefore": 55, "courseAfter": 56})
        size, pixels = shown(self.driver)
        self.assertEqual(size, self.expected[0])
        self.assertTrue(pixels == self.expected[1], "the picture shown differs from the render")
        # The drums as the page's values show them: hundreds, tens, units.
        digits = self.driver.execute_script("""
            return [9, 8, 7].map((p) => {
              const row = document.querySelector('#values tr[data-position="' + p + '"]');
              return Math.round(row.dataset.windowOffset / row.dataset.windowHeight) % 10; });""")
        self.assertEqual(digits, [0, 5, 6])
        self.assertEqual(self.driver.find_element(By.ID, "course-number").get_attribute("value"), "56")

    def test_2_the_pointer_takes_the_cursor_of_its_area(self):
        for (x, y), cursor in [((48, 310), "e-resize"), ((10, 300), "w-resize"), ((150, 150), "default")]:
            with self.subTest(point=(x, y)):
                self.move_mouse_to(x, y)
                wait_for(self.driver, "return document.getElementById('picture').style.cursor === '%s'" % cursor)

    def test_3_the_overlay_shows_the_mouse_areas(self):
        def knob_box_alpha():
            _, pixels = shown(self.driver, "areas")
            return pixels[(300 * 292 + 40) * 4 + 3]  # inside the knob's right box
        self.assertEqual(knob_box_alpha(), 0)
        self.driver.find_element(By.ID, "show-areas").click()
        self.assertGreater(knob_box_alpha(), 0)
        self.driver.find_element(By.ID, "show-areas").click()
        self.assertEqual(knob_box_alpha(), 0)

    def test_4_twice_the_size(self):
        self.driver.find_elements(By.CSS_SELECTOR, "input[name=scale]")[1].click()
        wait_for(self.driver, SETTLED + ".width === 584")
        size, pixels = shown(self.driver)
        self.assertEqual(size, self.expected2[0])
        self.assertTrue(pixels == self.expected2[1], "the 2x picture differs from the render at 584x684")
        self.driver.find_elements(By.CSS_SELECTOR, "input[name=scale]")[0].click()
        wait_for(self.driver, SETTLED + ".width === 292")

    def test_5_a_flight_plays_pauses_and_follows_the_time_slider(self):
        self.driver.execute_script("""
            const slider = document.getElementById('time');
            slider.value = slider.max;
            slider.dispatchEvent(new Event('input'));""")
        info = wait_for(self.driver, SETTLED + ".variables.distance === 0 && window.hsi.lastInfo")
        self.assertEqual((info["variables"]["heading"], info["variables"]["glideslope"]), (270, 0))
        self.driver.execute_script("""
            const slider = document.getElementById('time');
            slider.value = 0;
            slider.dispatchEvent(new Event('input'));""")
        wait_for(self.driver, SETTLED + ".variables.distance === 10.3")
        before = self.driver.execute_script("return window.hsi.shown")
        self.driver.execute_script(RECORD_REQUESTS)
        self.driver.find_element(By.ID, "play").click()
        wait_for(self.driver, "return Number(document.getElementById('time').value) > 0.5")
        self.driver.find_element(By.ID, "play").click()  # pause
        wait_for(self.driver, "return window.hsi.idle()")
        paused_at = self.driver.execute_script("return [Number(document.getElementById('time').value), window.hsi.shown]")
        self.assertGreater(paused_at[1], before + 3)
        time.sleep(0.3)
        self.assertEqual(self.driver.execute_script("return Number(document.getElementById('time').value)"),
                         paused_at[0])
        self.assertLess(self.driver.execute_script("return window.hsi.lastInfo.variables.distance"), 10.3)
        # Played from 0, every time asked for lies within the flight, and none was refused.
        times = [json.loads(body)["time"] for address, body in self.driver.execute_script("return window.sent")
                 if address == "/api/frame"]
        self.assertGreater(len(times), 3)
        self.assertGreaterEqual(min(times), 0)
        self.assertEqual(self.driver.find_element(By.ID, "status").text, "")

    def test_6_requests_not_for_the_bench_or_with_bad_values_are_refused(self):
        address = "127.0.0.1:%d" % self.port
        json_type = {"Content-Type": "application/json"}
        cases = [
            ("GET", "/", None, {"Host": "evil.example"}, 403, "only requests for " + address),
            ("GET", "/", None, {"Host": "localhost:%d" % self.port}, 403, "only requests for"),
            ("POST", "/api/frame", "{}", dict(json_type, Origin="http://evil.example"), 403, "its own page"),
            ("POST", "/api/frame", "{}", {"Content-Type": "text/plain"}, 415, "JSON"),
            ("POST", "/api/frame", '{"variables": {"heading": "north"}}', json_type, 400,
             '"heading" must be a number'),
            ("POST", "/api/frame", '{"variables": {"altitude": 1}}', json_type, 400, 'unknown variable "altitude"'),
            ("POST", "/api/frame", '{"variables": {"gs": 2}}', json_type, 400, '"gs": 2 has no picture'),
            ("POST", "/api/frame", '{"variables": {"heading": null}}', json_type, 400, '"heading": null has no picture'),
            ("POST", "/api/frame", '{"variables": {"deviation": 1, "deviation_dots": 1}}', json_type, 400,
             '"deviation" and "deviation_dots" both set deviation'),
            ("POST", "/api/frame", '{"scale": 3}', json_type, 400, '"scale" must be 1 or 2'),
            ("POST", "/api/frame", '{"click": [1]}', json_type, 400, '"click"'),
            ("POST", "/api/frame", '{"scenario": "loop", "time": 1}', json_type, 400, 'no scenario "loop"'),
            ("POST", "/api/frame", '{"scenario": "approach", "time": 99}', json_type, 400, '"time"'),
            ("POST", "/api/frame", "not json", json_type, 400, "not JSON"),
            ("GET", "/api/point?x=ten&y=3", None, {}, 400, '"x"'),
            ("GET", "/etc/passwd", None, {}, 404, "no such page"),
        ]
        for method, path, body, headers, status, text in cases:
            with self.subTest(path=path, headers=headers, body=body):
                got_status, got_text = request(self.port, method, path, body, headers)
                self.assertEqual(got_status, status, got_text)
                self.assertIn(text, got_text)
        self.assertEqual(request(self.port, "GET", "/api/point?x=48&y=310")[0], 200)  # still serving

    def test_6a_the_address_carries_the_state_in_pilot_units(self):
        state = {"heading": 200, "course": 10, "deviation_dots": -1, "glideslope_dots": 1.5, "distance": 5, "nav": 1,
                 "gs": 0}
        path = os.path.join(SCRATCH, "state.json")
        with open(path, "w") as file:
            json.dump(state, file)
        expected = render(["--state", path], "address")
        self.driver.get("http://127.0.0.1:%d/?state=%s" % (self.port, urllib.parse.quote(json.dumps(state))))
        info = wait_for(self.driver, SETTLED + ".variables.gs === 0 && window.hsi.lastInfo")
        self.assertAlmostEqual(info["variables"]["deviation"], -22 / 0.35, places=9)
        self.assertTrue(shown(self.driver)[1] == expected[1], "the picture shown differs from the render")
        self.assertEqual(self.driver.execute_script(
            "return ['navaid', 'nav-signal', 'gs-signal'].map((id) => document.getElementById(id).textContent)"),
            ["none", "received", "lost"])
        self.assertEqual(self.driver.find_element(By.ID, "deviation-number").get_attribute("value"), "-1")
        # A value beyond the slider's travel is taken, and the page says so.
        heading = self.driver.find_element(By.ID, "heading-number")
        heading.clear()
        heading.send_keys("400", Keys.ENTER)
        wait_for(self.driver, SETTLED + ".variables.heading === 400")
        self.assertIn('"heading": 400 is outside 0 to 360 degrees', self.driver.find_element(By.ID, "notes").text)
        carried = wait_for(self.driver, "return location.search.includes('400') && "
                                        "JSON.parse(new URLSearchParams(location.search).get('state'))")
        self.assertEqual((carried["heading"], carried["gs"]), (400, 0))
        self.assertAlmostEqual(carried["glideslope"], 1.5 * 59.75, places=9)
        self.driver.get("http://127.0.0.1:%d/?state=%s" % (self.port, urllib.parse.quote('{"gs": 3}')))
        wait_for(self.driver, "return document.getElementById('notes').textContent.includes('\"gs\": 3 has no picture')")
        wait_for(self.driver, "return window.hsi.shown > 0")

    def test_7_two_tabs_see_one_state(self):
        first = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        try:
            self.driver.get("http://127.0.0.1:%d/" % self.port)
            wait_for(self.driver, "return window.hsi.shown > 0")
            heading = self.driver.find_element(By.ID, "heading-number")
            heading.clear()
            heading.send_keys("201", Keys.ENTER)
            wait_for(self.driver, SETTLED + ".variables.heading === 201")
            second_picture = shown(self.driver)
        finally:
            self.driver.close()
            self.driver.switch_to.window(first)
        # The first tab, which sent nothing, shows the same picture and value.
        wait_for(self.driver, SETTLED + ".variables.heading === 201")
        self.assertTrue(shown(self.driver) == second_picture, "the two tabs show different pictures")
        self.assertEqual(self.driver.find_element(By.ID, "heading-number").get_attribute("value"), "201")

    def test_8_a_killed_worker_is_replaced_with_the_state_it_had(self):
        heading = self.driver.find_element(By.ID, "heading-number")
        heading.clear()
        heading.send_keys("77", Keys.ENTER)
        wait_for(self.driver, SETTLED + ".variables.heading === 77")
        before = shown(self.driver)
        shown_before = self.driver.execute_script("return window.hsi.shown")
        kill_worker(os.path.join(SCRATCH, "serve_page_bench.gau"))
        line = wait_for(self.driver, "return document.getElementById('status').textContent.includes("
                                     "'a new one has taken over') && document.getElementById('status').textContent")
        self.assertIn("The host's worker ended (gaugehost: the worker process was ended from outside", line)
        wait_for(self.driver, "return window.hsi.idle() && window.hsi.shown > %d" % shown_before)
        self.assertTrue(shown(self.driver) == before, "the new worker's picture differs from the one before")

    def test_9_the_server_stops_cleanly_when_asked(self):
        self.driver.execute_script(RECORD_REQUESTS)
        self.driver.find_element(By.ID, "stop").click()
        self.assertEqual(self.server.wait(timeout=20), 0)
        wait_for(self.driver, "return document.getElementById('status').textContent.includes('has stopped')")
        self.driver.execute_script("""
            const slider = document.getElementById('heading-range');
            slider.value = 10;
            slider.dispatchEvent(new Event('input'));""")
        time.sleep(0.2)
        self.assertEqual([address for address, _ in self.driver.execute_script("return window.sent")], ["/api/quit"])
        with open(self.log) as out:
            self.assertTrue(out.read().endswith("hsibench: stopped\n"))
        other, log, port, _ = start_server("terminated")
        self.assertEqual(request(port, "POST", "/api/quit", "{}", {"Content-Type": "application/json"}),
                         (200, "stopping\n"))
        self.assertEqual(other.wait(timeout=20), 0)
        other, log, _, _ = start_server("terminated")
        other.send_signal(signal.SIGTERM)
        self.assertEqual(other.wait(timeout=20), 0)
        with open(log) as out:
            self.assertTrue(out.read().endswith("hsibench: stopped\n"))

    def test_9a_off_loopback_the_printed_address_opens_the_page(self):
        other, _, port, address = start_server("listening", "--listen", "127.0.0.2")
        try:
            self.driver.get(address)
            wait_for(self.driver, "return window.hsi && window.hsi.shown > 0 && window.hsi.state")
            # The token went into a cookie, and the address the browser shows is the page's own.
            self.assertEqual(self.driver.current_url, "http://127.0.0.2:%d/" % port)
            heading = self.driver.find_element(By.ID, "heading-number")
            heading.clear()
            heading.send_keys("144", Keys.ENTER)
            wait_for(self.driver, SETTLED + ".variables.heading === 144 && window.hsi.state.variables.heading === 144")
        finally:
            other.kill()
            other.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)

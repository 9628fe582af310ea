"""The live bench in a real browser: hsibench serve with headless Chromium driven
through Selenium. The heading control moved and the knob's right half clicked on the
picture give the picture that gaugehost render gives for that state at the canvas's
size, pixel for pixel, and the bearing drums in the page's details read the new
course; the knob turns from the keyboard and the wheel; the pointer takes the cursor
its area names; the overlay and a flight work (played from 0, it asks for no time
before it); at a desktop and a phone size the instrument fills its place at the
screen's own pixels (the screenshot shows the rendered picture), nothing scrolls
sideways and the summary reads the state; "instrument only" fills the window; "Save
PNG" saves the picture shown; requests that are not for the bench's own address and
page, or carry bad values, are refused; the state in the address comes back on
reload; two tabs show one state; a killed worker is replaced, the page naming the
cause and showing the picture it showed; the server stops cleanly when asked, and
the page sends nothing more.

usage: page_browser.py HSIBENCH WINE_RUN GAUGEHOST GAU SCRATCH"""
import base64
import glob
import http.client
import io
import json
import os
import shutil
import signal
import sys
import time
import unittest
import urllib.parse

from PIL import Image
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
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


def wait_for(driver, script, timeout=60):
    # Generous: on a busy machine (FlightGear starting beside the suite) a new worker
    # takes tens of seconds; the wait ends as soon as the page gets there.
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

# Idle with a picture shown (before a reloaded page's first answer it is idle with none).
SETTLED = "return window.hsi.idle() && window.hsi.lastInfo && window.hsi.lastInfo"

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


DESKTOP = {"width": 1400, "height": 1000, "deviceScaleFactor": 1, "mobile": False}
PHONE = {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True}


def emulate(driver, metrics):
    """The page's window as this screen: its size in CSS pixels, device pixels per CSS pixel."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)


# How the page lies in its window: the canvas (its pixels and its place in CSS
# pixels), the window, how wide the document is, and the summary's text and type size.
LAYOUT = """
const picture = document.getElementById('picture'), box = picture.getBoundingClientRect();
const summary = document.getElementById('summary');
return {canvas: [picture.width, picture.height], rect: [box.left, box.top, box.width, box.height],
        window: [innerWidth, innerHeight, devicePixelRatio], scrollWidth: document.documentElement.scrollWidth,
        summary: summary.innerText, summaryPx: parseFloat(getComputedStyle(summary.querySelector('dd')).fontSize)};"""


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
        cls.driver = start_chromium()
        emulate(cls.driver, DESKTOP)
        cls.driver.get("http://127.0.0.1:%d/" % cls.port)
        wait_for(cls.driver, "return window.hsi.shown > 0")
        cls.size = tuple(cls.driver.execute_script(LAYOUT)["canvas"])

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        if cls.server.poll() is None:
            cls.server.kill()
            cls.server.wait()

    def move_mouse_to(self, x, y):
        """To a design-pixel point of the picture, wherever and however large it is shown."""
        picture = self.driver.find_element(By.ID, "picture")
        rect = self.driver.execute_script(LAYOUT)["rect"]
        ActionChains(self.driver).move_to_element_with_offset(
            picture, int((x + 0.5) * rect[2] / 292 - rect[2] / 2), int((y + 0.5) * rect[3] / 342 - rect[3] / 2)).perform()
        return picture

    def test_1_heading_control_and_knob_click_give_the_rendered_state(self):
        expected = render(["--heading", "123", "--click", "48,310", "--size", "%dx%d" % self.size], "heading123")
        heading = self.driver.find_element(By.ID, "heading-number")
        heading.clear()
        heading.send_keys("123", Keys.ENTER)
        wait_for(self.driver, SETTLED + ".variables.heading === 123")
        self.move_mouse_to(48, 310)  # the knob's right half
        ActionChains(self.driver).click().perform()
        info = wait_for(self.driver, SETTLED + ".variables.course === 56 && window.hsi.lastInfo")
        self.assertEqual(info["click"], {"hit": True, "applied": True, "courseBefore": 55, "courseAfter": 56})
        size, pixels = shown(self.driver)
        self.assertEqual(size, expected[0])
        self.assertTrue(pixels == expected[1], "the picture shown differs from the render")
        # The drums as the page's details show them: hundreds, tens, units.
        self.driver.find_element(By.ID, "show-details").click()
        digits = self.driver.execute_script("""
            return [9, 8, 7].map((p) => {
              const row = document.querySelector('#values tr[data-position="' + p + '"]');
              return Math.round(row.dataset.windowOffset / row.dataset.windowHeight) % 10; });""")
        self.assertEqual(digits, [0, 5, 6])
        self.assertEqual(self.driver.find_element(By.ID, "course-number").get_attribute("value"), "56")

    def test_1a_the_knob_turns_from_the_keyboard_and_the_wheel(self):
        picture = self.driver.find_element(By.ID, "picture")
        self.assertEqual((picture.get_attribute("tabindex"), picture.get_attribute("role")), ("0", "img"))
        self.assertIn("knob", picture.get_attribute("aria-label"))
        start = self.driver.execute_script("return window.hsi.lastInfo.variables.course")
        picture.click()  # focuses it, and turns the knob once (wherever the middle is, no box: nothing)
        wait_for(self.driver, "return document.activeElement.id === 'picture' && window.hsi.idle()")
        for keys, turn in [([Keys.ARROW_RIGHT, Keys.ARROW_UP], 2), ([Keys.PAGE_DOWN], -10), ([Keys.ARROW_LEFT], -1)]:
            with self.subTest(keys=keys):
                ActionChains(self.driver).send_keys(*keys).perform()
                start += turn
                wait_for(self.driver, SETTLED + ".variables.course === %d" % start)
        for notches, turn in [(-1, 1), (3, -3)]:  # up the wheel turns it up
            with self.subTest(wheel=notches):
                ActionChains(self.driver).scroll_from_origin(ScrollOrigin.from_element(picture), 0, 100 * notches).perform()
                start += turn
                wait_for(self.driver, SETTLED + ".variables.course === %d" % start)
        self.assertEqual(self.driver.execute_script("return window.scrollY"), 0)  # the wheel turned the knob only

    def test_2_the_pointer_takes_the_cursor_of_its_area(self):
        for (x, y), cursor in [((48, 310), "e-resize"), ((10, 300), "w-resize"), ((150, 150), "default")]:
            with self.subTest(point=(x, y)):
                self.move_mouse_to(x, y)
                wait_for(self.driver, "return document.getElementById('picture').style.cursor === '%s'" % cursor)

    def test_3_the_overlay_shows_the_mouse_areas(self):
        def knob_box_alpha():
            (width, height), pixels = shown(self.driver, "areas")
            return pixels[(int(300.5 * height / 342) * width + int(40.5 * width / 292)) * 4 + 3]  # in the knob's right box
        self.assertEqual(knob_box_alpha(), 0)
        self.driver.find_element(By.ID, "show-areas").click()
        self.assertGreater(knob_box_alpha(), 0)
        self.driver.find_element(By.ID, "show-areas").click()
        self.assertEqual(knob_box_alpha(), 0)

    def screen_check(self, metrics, name):
        """The page on this screen: the picture as the host renders it at the canvas's
        size, the canvas that size in device pixels and as wide as its place (on a phone,
        the window less the margins), and the screenshot showing those very pixels;
        nothing wider than the window, the summary in type of at least 14 px."""
        emulate(self.driver, metrics)
        ratio = metrics["deviceScaleFactor"]
        # Once the window has settled: the picture shown is the canvas's size, which is
        # its size on the page in whole pixels of both kinds.
        layout = wait_for(self.driver, "const layout = (%s)(); return window.hsi.idle() && "
                          "window.hsi.lastInfo.width === layout.canvas[0] && "
                          "layout.canvas[0] === layout.rect[2] * %d && layout.canvas[1] === layout.rect[3] * %d && "
                          "layout" % ("() => {" + LAYOUT + "}", ratio, ratio))
        width, height = layout["canvas"]
        left, top, css_width, css_height = layout["rect"]
        self.assertLessEqual(abs(height - width * 342 / 292), ratio)
        self.assertLessEqual(layout["scrollWidth"], layout["window"][0])
        if metrics["mobile"]:
            self.assertGreater(css_width, layout["window"][0] - 50)
        self.assertGreaterEqual(layout["summaryPx"], 14)
        state = self.driver.execute_script("return window.hsi.lastInfo.variables")
        for text in ["Heading\n%g\u00b0" % state["heading"], "Course\n%g\u00b0" % state["course"], "Miles\n12.4",
                     "Flags\nnone", " dots "]:
            self.assertIn(text, layout["summary"])
        path = os.path.join(SCRATCH, name + ".json")
        with open(path, "w") as file:
            json.dump(state, file)
        expected = render(["--state", path, "--size", "%dx%d" % (width, height)], name)
        self.assertTrue(shown(self.driver)[1] == expected[1], "the picture shown differs from the render")
        screenshot = Image.open(io.BytesIO(self.driver.get_screenshot_as_png())).convert("RGBA")
        screenshot.save(os.path.join(SCRATCH, name + "-screenshot.png"))
        box = (round(left * ratio), round(top * ratio))
        on_screen = screenshot.crop((box[0], box[1], box[0] + width, box[1] + height)).tobytes()
        self.assertTrue(on_screen == expected[1], "the screenshot shows other pixels than the host's")
        return layout

    def test_4_the_picture_fits_its_place_at_the_screens_own_pixels(self):
        try:
            self.screen_check(PHONE, "phone")
        finally:
            emulate(self.driver, DESKTOP)
        layout = self.screen_check(DESKTOP, "desktop")
        self.assertGreater(layout["rect"][3], 700)  # beside the controls, as high as the window lets it be

    def test_4a_instrument_only_fills_the_window(self):
        self.driver.find_element(By.ID, "only").click()
        layout = wait_for(self.driver, "const layout = (%s)(); return window.hsi.idle() && "
                          "window.hsi.lastInfo.height === 1000 && layout" % ("() => {" + LAYOUT + "}"))
        self.assertEqual(layout["rect"][3], 1000)
        self.assertFalse(self.driver.find_element(By.ID, "panel").is_displayed())
        wait_for(self.driver, "return location.search.includes('view=instrument')")
        self.driver.get(self.driver.current_url)  # the address opens it again
        wait_for(self.driver, SETTLED + ".height === 1000")
        self.driver.find_element(By.ID, "leave-only").click()
        wait_for(self.driver, SETTLED + ".height < 1000")
        self.assertTrue(self.driver.find_element(By.ID, "panel").is_displayed())
        wait_for(self.driver, "return !location.search.includes('view=')")

    def test_4b_save_png_saves_the_picture_shown(self):
        folder = os.path.join(SCRATCH, "downloads")
        emptied_folder(folder)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
        size, pixels = shown(self.driver)
        self.driver.find_element(By.ID, "save").click()
        saved, deadline = [], time.time() + 60
        while time.time() < deadline and not saved:
            saved = glob.glob(os.path.join(folder, "*.png"))  # there once the download is whole
            time.sleep(0.05)
        self.assertEqual([os.path.basename(name) for name in saved], ["dizudoza-vor.png"])
        with Image.open(saved[0]) as picture:
            self.assertEqual(picture.size, size)
            self.assertTrue(picture.convert("RGBA").tobytes() == pixels, "the saved picture differs from the one shown")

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
            ("POST", "/api/frame", '{"width": 0, "height": 10}', json_type, 400,
             '"width" and "height" must be whole numbers of pixels from 1 to 8192'),
            ("POST", "/api/frame", '{"width": 100, "height": 8193}', json_type, 400, "from 1 to 8192"),
            ("POST", "/api/frame", '{"width": 100.5, "height": 10}', json_type, 400, "whole numbers"),
            ("POST", "/api/frame", '{"width": 100}', json_type, 400, '"width" and "height" come together'),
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
        expected = render(["--state", path, "--size", "%dx%d" % self.size], "address")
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
        # Reloaded after another client has changed the state, the page sets its address's state again.
        self.assertEqual(request(self.port, "POST", "/api/frame", '{"variables": {"heading": 10, "gs": 1}}',
                                 {"Content-Type": "application/json"})[0], 200)
        self.driver.refresh()
        wait_for(self.driver, SETTLED + ".variables.heading === 400 && window.hsi.lastInfo.variables.gs === 0")
        self.assertEqual(json.loads(request(self.port, "GET", "/api/state")[1])["variables"]["heading"], 400)
        self.assertEqual(self.driver.find_element(By.ID, "summary-heading").text, "40\u00b0")
        self.assertEqual(self.driver.find_element(By.ID, "summary-flags").text, "GS")
        self.driver.get("http://127.0.0.1:%d/?state=%s" % (self.port, urllib.parse.quote('{"gs": 3}')))
        wait_for(self.driver, "return document.getElementById('notes').textContent.includes('\"gs\": 3 has no picture')")
        wait_for(self.driver, "return window.hsi.shown > 0")

    def test_7_two_tabs_see_one_state(self):
        first = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        try:
            emulate(self.driver, DESKTOP)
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
        self.assertEqual(self.server.wait(timeout=60), 0)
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
        self.assertEqual(other.wait(timeout=60), 0)
        other, log, _, _ = start_server("terminated")
        other.send_signal(signal.SIGTERM)
        self.assertEqual(other.wait(timeout=60), 0)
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

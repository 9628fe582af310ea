"""Headless Chromium driven through Selenium, for the tests and the benchmark of the
live bench: Debian's browser and driver, a fresh profile, nothing fetched or synced."""
import os
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def start_chromium(width=1400, height=1000):
    profile = tempfile.mkdtemp(prefix="hsibench-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                     "--window-size=%d,%d" % (width, height)):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

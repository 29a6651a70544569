#!/usr/bin/env python3
"""The pocket catalogue of 10,000 books opened in Debian's chromium, headless, its CPU slowed
four times as a phone's is: the time until the page is ready, and a search's. Prints markdown lines.
Usage: pocket_browser_probe.py <folian> <base of 10,000 books>"""
import os
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

folian, base = sys.argv[1:3]
work = tempfile.mkdtemp(prefix="folian-pocket-")
page = os.path.join(work, "poche.html")
subprocess.run([folian, "--export", page, "--sans-couvertures", "--base", base], check=True, capture_output=True,
               env=dict(os.environ, HOME=work))
options = webdriver.ChromeOptions()
for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=420,900"):
    options.add_argument(argument)
options.binary_location = "/usr/bin/chromium"
driver = webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"), options=options)
try:
    driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
    opened = []
    for _ in range(3):
        driver.get("file://" + page)
        opened.append(driver.execute_script(
            "const t = performance.getEntriesByType('navigation')[0]; return t.domContentLoadedEventEnd;"))
    searched = []
    for words in ("livre 4242", "auteur", "zzzz introuvable"):
        searched.append(driver.execute_script(
            "const box = document.getElementById('mots'); box.value = arguments[0];"
            "const start = performance.now(); box.dispatchEvent(new Event('input'));"
            "return performance.now() - start;", words))
    size = os.path.getsize(page) / 1048576
    print("| the pocket catalogue of 10 000 books opened, CPU slowed 4x | %.0f | | | | < 1000 ms | worst of 3: %.0f ms; %.1f MB |"
          % (sorted(opened)[1], max(opened), size))
    print("| a search in it, CPU slowed 4x | %.0f | | | | < 1000 ms | worst of 3 searches (%s) |"
          % (sorted(searched)[1], ", ".join("%.0f" % s for s in searched)))
finally:
    driver.quit()

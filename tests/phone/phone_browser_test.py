#!/usr/bin/env python3
"""The phone's page in a real browser: Debian's chromium, headless, driven through chromedriver,
its camera fed by a video of ten books' barcodes. `folian --telephone` serves the page; the look-up
services are a stand-in on 127.0.0.1 that knows every ISBN. Checks: the page opens from the QR's
address, the ten books read from the video arrive in the waiting list once each and their titles
come back to the page; a photo of two books; "Ai-je déjà ce livre ?"; the offline file opened
from disk and searched.
Usage: phone_browser_test.py <folian> <schema.h> <sample-base.py> [folder for screenshots]"""
import http.server
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import zlib
import struct

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

FOLIAN, SCHEMA, SAMPLE = sys.argv[1:4]
SHOTS = sys.argv[4] if len(sys.argv) > 4 else None

# ---- EAN-13 barcodes drawn here, bar by bar.
L = ["0001101", "0011001", "0010011", "0111101", "0100011", "0110001", "0101111", "0111011", "0110111", "0001011"]
G = ["0100111", "0110011", "0011011", "0100001", "0011101", "0111001", "0000101", "0010001", "0001001", "0010111"]
R = ["1110010", "1100110", "1101100", "1000010", "1011100", "1001110", "1010000", "1000100", "1001000", "1110100"]
PARITY = ["LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG", "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"]


def with_check(first12):
    total = sum(int(c) * (1 if i % 2 == 0 else 3) for i, c in enumerate(first12))
    return first12 + str((10 - total % 10) % 10)


def ean13_modules(code):
    bits = "101"
    for i, digit in enumerate(code[1:7]):
        bits += (L if PARITY[int(code[0])][i] == "L" else G)[int(digit)]
    bits += "01010"
    for digit in code[7:]:
        bits += R[int(digit)]
    return bits + "101"


def frame_with(codes, width, height, module=3):
    """A grey picture (rows of bytes) with each code's bars, one under the other."""
    rows = [bytearray([235]) * width for _ in range(height)]
    for n, code in enumerate(codes):
        bits = ean13_modules(code)
        left = (width - len(bits) * module) // 2
        top = 40 + n * (height // max(1, len(codes)))
        for y in range(top, min(height, top + 110)):
            row = rows[y]
            for i, bit in enumerate(bits):
                if bit == "1":
                    row[left + i * module:left + (i + 1) * module] = bytes([20]) * module
    return rows


def write_y4m(path, books, width=640, height=480, per_book=12):
    with open(path, "wb") as out:
        out.write(b"YUV4MPEG2 W%d H%d F10:1 Ip A1:1 C420jpeg\n" % (width, height))
        chroma = bytes([128]) * (width * height // 4)
        for code in books:
            luma = b"".join(bytes(r) for r in frame_with([code], width, height))
            for _ in range(per_book):
                out.write(b"FRAME\n" + luma + chroma + chroma)
        blank = bytes([235]) * (width * height)
        for _ in range(per_book):  # a pause before the video starts again
            out.write(b"FRAME\n" + blank + chroma + chroma)


def write_png(path, rows):
    width = len(rows[0])
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 0, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# ---- The look-up services: every ISBN is a book "Livre <its last digits>".
class Services(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        found = re.search(r"(97[89]\d{10})", self.path)
        isbn = found.group(1) if found else ""
        if self.path.startswith("/ol/api/books") and isbn:
            body = json.dumps({"ISBN:" + isbn: {"title": "Livre " + isbn[-4:], "authors": [{"name": "Marcel Aymé"}]}}).encode()
            self.reply(200, body, "application/json")
        elif self.path.startswith("/sru"):
            self.reply(200, b'<srw:searchRetrieveResponse xmlns:srw="http://www.loc.gov/zing/srw/"><srw:records/></srw:searchRetrieveResponse>', "text/xml")
        elif self.path.startswith("/inventaire"):
            self.reply(200, b'{"entities":{},"redirects":{}}', "application/json")
        elif self.path.startswith("/google"):
            self.reply(200, b'{"totalItems":0}', "application/json")
        else:
            self.reply(404, b"{}", "application/json")

    def reply(self, status, body, kind):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, seconds, what):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return
        time.sleep(0.2)
    raise AssertionError("not within %d s: %s" % (seconds, what))


def main():
    work = tempfile.mkdtemp(prefix="folian-phone-")
    services = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Services)
    threading.Thread(target=services.serve_forever, daemon=True).start()
    base_url = "http://127.0.0.1:%d" % services.server_address[1]
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=work + "/config", XDG_DATA_HOME=work + "/data", XDG_CACHE_HOME=work + "/cache")
    env.update({"FOLIAN_BNF_URL": base_url + "/sru", "FOLIAN_OPENLIBRARY_URL": base_url + "/ol", "FOLIAN_COVERS_URL": base_url + "/covers",
                "FOLIAN_GOOGLEBOOKS_URL": base_url + "/google", "FOLIAN_SUDOC_URL": base_url + "/sudoc",
                "FOLIAN_SUDOC_SRU_URL": base_url + "/sudoc-sru/", "FOLIAN_INVENTAIRE_URL": base_url + "/inventaire"})
    env.pop("DISPLAY", None)
    base = os.path.join(work, "livres.mir")
    subprocess.run([sys.executable, SAMPLE, SCHEMA, base], check=True)

    books = [with_check("978207%06d" % (1000 + i * 37)) for i in range(10)]
    video = os.path.join(work, "livres.y4m")
    write_y4m(video, books)
    photo = os.path.join(work, "etagere.png")
    shelf = [with_check("978226%06d" % n) for n in (4242, 5151)]
    write_png(photo, frame_with(shelf, 900, 500))

    port = free_port()
    server = subprocess.Popen([FOLIAN, "--telephone", "--port", str(port), "--base", base], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
    try:
        address = None
        for line in server.stdout:
            if line.startswith("https://"):
                address = line.strip()
                break
        assert address and re.match(r"^https://[^/]+:%d/t/[0-9a-f]{32}/$" % port, address), address
        address = re.sub(r"^https://[^/]+:", "https://127.0.0.1:", address)  # the test's browser is on this computer
        threading.Thread(target=lambda: [None for _ in server.stdout], daemon=True).start()

        options = webdriver.ChromeOptions()
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--ignore-certificate-errors",
                         "--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream",
                         "--use-file-for-fake-video-capture=" + video, "--window-size=420,900"):
            options.add_argument(argument)
        options.binary_location = "/usr/bin/chromium"
        driver = webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"), options=options)
        try:
            driver.get(address)
            assert driver.title == "Folian Tome", driver.title
            driver.find_element(By.ID, "camera").click()
            items = lambda: driver.find_elements(By.CSS_SELECTOR, "#lignes li")
            found = lambda: [i for i in items() if "Trouvé" in i.text]
            wait_for(lambda: len(found()) == 10, 90, "ten books read from the video and found")
            titles = sorted(i.find_element(By.CLASS_NAME, "titre").text for i in items())
            assert titles == sorted("Livre " + b[-4:] for b in books), titles
            if SHOTS:
                driver.save_screenshot(os.path.join(SHOTS, "phone-scan.png"))
            driver.find_element(By.ID, "camera").click()  # closed
            listed = subprocess.run([FOLIAN, "--liste"], env=env, capture_output=True, text=True).stdout.splitlines()
            from_phone = [l for l in listed if l.endswith("\ttéléphone")]
            assert sorted(l.split("\t")[0] for l in from_phone) == sorted(books), listed
            assert len(set(l.split("\t")[0] for l in from_phone)) == 10, "each book once"

            driver.find_element(By.ID, "photo").send_keys(photo)
            wait_for(lambda: len(items()) == 12, 30, "the two books of the photo")
            wait_for(lambda: "2 codes lus sur la photo." in driver.find_element(By.ID, "camera-etat").text, 10, "the photo's count")

            driver.find_element(By.ID, "onglet-poche").click()
            driver.find_element(By.ID, "mots").send_keys("misérables hugo")
            driver.find_element(By.CSS_SELECTOR, "#recherche button").click()
            wait_for(lambda: driver.find_element(By.ID, "compte").text == "Vous l'avez : 1 livre.", 10, "the book in the base")
            card = driver.find_element(By.CSS_SELECTOR, "#livres li").text
            assert "Les Misérables" in card and "1010-0001" in card and "Salon" in card, card
            if SHOTS:
                driver.save_screenshot(os.path.join(SHOTS, "phone-pocket.png"))

            pocket = os.path.join(work, "poche.html")
            done = subprocess.run([FOLIAN, "--export", pocket, "--base", base], env=env, capture_output=True, text=True)
            assert done.returncode == 0, done.stdout + done.stderr
            driver.get("file://" + pocket)
            driver.find_element(By.ID, "mots").send_keys("978-2-07-040850-4")
            wait_for(lambda: driver.find_element(By.ID, "compte").text == "Vous l'avez : 1 livre.", 5, "the offline search by ISBN")
            driver.find_element(By.ID, "mots").clear()
            driver.find_element(By.ID, "mots").send_keys("Proust")
            wait_for(lambda: driver.find_element(By.ID, "compte").text == "Vous n'avez pas ce livre.", 5, "a book not owned")
            if SHOTS:
                driver.save_screenshot(os.path.join(SHOTS, "phone-offline.png"))
        finally:
            driver.quit()
    finally:
        server.terminate()
        server.wait(10)
    print("phone page in chromium: 10 books from the video, 2 from a photo, the pocket search and the offline file")


if __name__ == "__main__":
    main()

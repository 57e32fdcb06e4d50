"""A throw-away shop service fed through the protocol, and a headless chromium to look at
its owner's pages. Shared by the browser tests and scripts/admin_screenshots."""

import http.client
import json
import os
import shutil
import socket
import ssl
import subprocess
import tempfile
import time

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
SESSION_COOKIE = "pelmora_admin"


class BrowserUnavailable(Exception):
    """No headless chromium can be started on this machine."""


class ShopService:
    """One `pelmora-shop-service serve` process over its own temporary data folder."""

    def __init__(self, executable):
        self.executable = os.path.abspath(executable)
        if not os.access(self.executable, os.X_OK):
            raise RuntimeError(f"no shop service executable at {self.executable}")
        self.data = tempfile.mkdtemp(prefix="pelmora-admin-")
        self.process = None
        self.port = None
        self._context = None

    def command(self, *arguments, stdin=None):
        """Runs a subcommand on the data folder and returns its standard output (bytes)."""
        done = subprocess.run([self.executable, *arguments, "--data", self.data],
                              input=stdin, capture_output=True, timeout=120)
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(arguments)} failed ({done.returncode}): "
                               f"{done.stderr.decode(errors='replace')}")
        return done.stdout

    def add_shop(self, shop_id, password):
        self.command("add-shop", shop_id, stdin=(password + "\n").encode())

    def import_catalog(self, items):
        """items: (barcode, name, guige, price) tuples."""
        path = os.path.join(self.data, "catalogue.csv")
        with open(path, "w", encoding="utf-8", newline="") as out:
            out.write("barcode,name,guige,price\n")
            for item in items:
                out.write(",".join(item) + "\n")
        self.command("import-catalog", path)

    def export(self, shop_id, kind, day):
        """The CLI's CSV of one day's stock-ins ("goods") or counts ("stocktake")."""
        return self.command("export", "--shop", shop_id, kind, "--since", day, "--until", day)

    def start(self):
        # A port found free can be taken again before serve binds it; then serve exits and
        # another port is tried.
        log_path = os.path.join(self.data, "serve.log")
        for _ in range(3):
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", 0))
                port = probe.getsockname()[1]
            with open(log_path, "wb") as log:
                self.process = subprocess.Popen(
                    [self.executable, "serve", "--data", self.data, "--listen",
                     f"127.0.0.1:{port}"],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and self.process.poll() is None:
                with open(log_path, "rb") as log:
                    if b"serving https://" in log.read():
                        self.port = port
                        self._context = ssl.create_default_context(
                            cafile=os.path.join(self.data, "cert.pem"))
                        return
                time.sleep(0.05)
            self.stop_process()
        with open(log_path, "rb") as log:
            raise RuntimeError("the shop service did not start:\n" +
                               log.read().decode(errors="replace"))

    def stop_process(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def close(self):
        self.stop_process()
        shutil.rmtree(self.data, ignore_errors=True)

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def request(self, method, path, body=None, headers=None):
        """One request over its own connection, the certificate checked against the service's
        own; returns (status, headers, body bytes). Redirects are not followed."""
        connection = http.client.HTTPSConnection("127.0.0.1", self.port, context=self._context,
                                                 timeout=60)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            reply = connection.getresponse()
            return reply.status, reply.headers, reply.read()
        finally:
            connection.close()

    def get(self, path, session=None):
        headers = {"Cookie": f"{SESSION_COOKIE}={session}"} if session else {}
        return self.request("GET", path, headers=headers)

    def post(self, path, document):
        status, _, body = self.request("POST", path, json.dumps(document).encode(),
                                       {"Content-Type": "application/json"})
        if status != 200:
            raise RuntimeError(f"{path} answered {status}: {body!r}")
        return json.loads(body)

    def add_goods(self, shop_id, barcode, name, amount, price="", guige="", goods_no="",
                  price2=""):
        reply = self.post("/app/goods/add", {
            "shopid": shop_id, "barcode": barcode, "name": name, "goods_no": goods_no,
            "price": price, "price2": price2, "amount": amount, "guige": guige})
        if reply.get("success") is not True:
            raise RuntimeError(f"stock-in of {barcode} refused: {reply}")

    def count(self, shop_id, rows):
        """rows: (barcode, amount) pairs, sent as one stocktake."""
        reply = self.post("/push/msg/check_goods", {
            "shopid": shop_id,
            "rows": [{"barcode": barcode, "amount": amount} for barcode, amount in rows]})
        if reply.get("success") is not True:
            raise RuntimeError(f"count refused: {reply}")

    def lookup(self, barcode):
        return self.post("/sh/code/search", {"barcode": barcode})


def start_browser(width=1280, height=900):
    """A headless chromium under chromedriver, or BrowserUnavailable saying why not."""
    # Imported here so that a missing selenium is reported as such, not as a missing browser:
    # scripts/setup installs it, so its absence is a broken setup rather than a machine
    # without a browser.
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service

    for program in (CHROMIUM, CHROMEDRIVER):
        if not os.access(program, os.X_OK):
            raise BrowserUnavailable(f"{program} is not installed (scripts/setup installs it)")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    # The service's certificate is self-signed; as root chromium starts only without its
    # sandbox; a container's small /dev/shm would crash the renderer.
    for argument in ("--headless=new", "--no-sandbox", "--ignore-certificate-errors",
                     "--disable-dev-shm-usage", "--lang=zh-CN",
                     f"--window-size={width},{height}"):
        options.add_argument(argument)
    try:
        return webdriver.Chrome(service=Service(CHROMEDRIVER, log_path=os.devnull),
                                options=options)
    except (WebDriverException, OSError) as error:
        message = getattr(error, "msg", None) or str(error)
        raise BrowserUnavailable(f"chromium did not start: {message.strip()}") from error


def sign_in(browser, service, shop_id, password, wait_seconds=20):
    """Signs in through the login form and waits for a signed-in page."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions as EC
    from selenium.webdriver.support.ui import WebDriverWait

    browser.get(service.url("/admin/login"))
    form = browser.find_element(By.CSS_SELECTOR, "form#login")
    form.find_element(By.NAME, "shopid").send_keys(shop_id)
    form.find_element(By.NAME, "password").send_keys(password)
    form.find_element(By.CSS_SELECTOR, "button#sign-in").click()
    WebDriverWait(browser, wait_seconds).until(EC.any_of(
        EC.presence_of_element_located((By.CSS_SELECTOR, "form#logout")),
        EC.presence_of_element_located((By.CSS_SELECTOR, "p.error"))))
    refusals = browser.find_elements(By.CSS_SELECTOR, "p.error")
    if refusals:
        raise AssertionError(f"sign-in of shop {shop_id} refused: {refusals[0].text}")

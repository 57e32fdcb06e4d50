"""Scanner bursts typed by xdotool into the real tool on a virtual display, against a real shop
service. On both pages a code is scanned with each suffix scanners are sold with (none, CR,
CR LF, Tab), and once into a barcode field that still holds the last code; each record is
completed from the keyboard and submitted. The service must have stored exactly the scanned
codes, and the window must have refused nothing.

The tool reports what it does on standard error when asked (QT_LOGGING_RULES): the test waits
on those lines rather than on the clock, and reads the scans, posts and status texts from them.

usage: python3 scanner_burst_test.py PATH/TO/pelmora-tool PATH/TO/pelmora-shop-service"""

import csv
import io
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "admin"))
from harness import ShopService  # noqa: E402

TOOL_EXECUTABLE = None
SERVICE_EXECUTABLE = None

TITLE = "店铺电脑收银系统-辅助工具"
SHOP, PASSWORD = "1001", "tl9x"  # short enough that no typing of them can look like a scan
WAIT_SECONDS = 30

SCAN_KEY_MS = 7     # a scanner's pace: 5 to 10 ms a key
PERSON_KEY_MS = 90  # a clerk's
PERSON_PAUSE = 0.15  # between putting the scanner down and the next key a person presses

# The suffixes as the keys a scanner sends after the code; a LF is Ctrl+J on a keyboard.
SUFFIXES = {"none": [], "CR": ["Return"], "CR LF": ["Return", "ctrl+j"], "Tab": ["Tab"]}

CATALOG = [
    ("6901234500011", "青岛啤酒经典", "500ml", "4.50"),
    ("6901234500028", "康师傅红烧牛肉面", "105g", "3.50"),
    ("6901234500035", "农夫山泉饮用天然水", "550ml", "2.00"),
    ("6901234500042", "旺旺雪饼", "84g", "6.80"),
    ("6901234500059", "德芙丝滑牛奶巧克力", "43g", "9.90"),
    ("6901234500066", "维达抽纸", "3层130抽", "12.50"),
]
NAME = {item[0]: item[1] for item in CATALOG}


class Scan:
    """One record: the code scanned with its suffix, the quantity typed after it, and the code
    the barcode field already holds when the scan comes, if any."""

    def __init__(self, code, suffix, amount, held=None):
        self.code, self.suffix, self.amount, self.held = code, suffix, amount, held


GOODS_SCANS = [
    Scan("6901234500011", "none", "24"),
    Scan("6901234500028", "CR", "6"),
    Scan("6901234500035", "CR LF", "12"),
    Scan("6901234500042", "Tab", "3"),
    Scan("6901234500059", "CR", "5", held="6901234500066"),
]
COUNT_SCANS = [
    Scan("6901234500066", "none", "7"),
    Scan("6901234500059", "CR", "9.5"),
    Scan("6901234500042", "CR LF", "20"),
    Scan("6901234500035", "Tab", "4"),
    Scan("6901234500028", "CR LF", "11", held="6901234500011"),
]

GOODS_SUBMITTED = "已提交入库数据到服务器端"
COUNT_SUBMITTED = "已提交盘点数据到服务器端"
LOGGED_IN = "登录成功!"


def realtime():
    """chrt's words that run a program ahead of everything else on the machine, where this
    user may: a scanner's keys come from hardware that no busy neighbour slows down, and a
    long stall inside a burst would leave a person's typing and a shorter scan."""
    try:
        subprocess.run(["chrt", "-f", "50", "true"], check=True, capture_output=True)
        return ["chrt", "-f", "50"]
    except (OSError, subprocess.CalledProcessError):
        return []


REALTIME = realtime()


def xdotool(*arguments, ahead=False):
    subprocess.run([*(REALTIME if ahead else []), "xdotool", *arguments], check=True,
                   timeout=WAIT_SECONDS)


def scanner(code, suffix):
    """The code and its suffix in one burst, one key every SCAN_KEY_MS."""
    xdotool("key", "--delay", str(SCAN_KEY_MS), *code, *SUFFIXES[suffix], ahead=True)


def person_keys(*keys):
    time.sleep(PERSON_PAUSE)
    xdotool("key", "--delay", str(PERSON_KEY_MS), *keys)


def person_types(text):
    time.sleep(PERSON_PAUSE)
    xdotool("type", "--delay", str(PERSON_KEY_MS), text)


class ToolLog:
    """The tool's standard error, read as it grows; a cursor marks what has been waited for."""

    def __init__(self, path, process):
        self.path = path
        self.process = process
        self.seen = 0

    def lines(self):
        with open(self.path, encoding="utf-8", errors="replace") as log:
            return log.read().splitlines()

    def wait_for(self, line):
        """Waits for the next `line` after the cursor and moves the cursor past it."""
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            lines = self.lines()
            if line in lines[self.seen:]:
                self.seen += lines[self.seen:].index(line) + 1
                return
            time.sleep(0.02)
        ended = self.process.poll()
        raise AssertionError(f"the tool never logged {line!r} ("
                             f"{'running' if ended is None else f'ended with {ended}'}); "
                             "its log:\n" + "\n".join(self.lines()))


class ScannerBursts(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="pelmora-scanner-")
        cls.service = ShopService(SERVICE_EXECUTABLE)
        cls.display = cls.tool = None
        try:
            cls.service.add_shop(SHOP, PASSWORD)
            cls.service.import_catalog(CATALOG)
            cls.service.start()
            cls.start_display()
            cls.start_tool()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def start_display(cls):
        # Xvfb picks a free display number itself and writes it to the pipe once it listens.
        read_end, write_end = os.pipe()
        cls.display = subprocess.Popen(
            [*REALTIME, "Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        os.environ["DISPLAY"] = ":" + number

    @classmethod
    def start_tool(cls):
        log_path = os.path.join(cls.folder.name, "tool.log")
        environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_FORCE_STDERR_LOGGING="1",
                           QT_LOGGING_RULES="pelmora.*.info=true")
        with open(log_path, "wb") as log:
            cls.tool = subprocess.Popen(
                [TOOL_EXECUTABLE, "--mute", "--service-url",
                 f"https://127.0.0.1:{cls.service.port}",
                 "--ca-certs", os.path.join(cls.service.data, "ca.pem")],
                env=environment, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        cls.log = ToolLog(log_path, cls.tool)
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                f"^{TITLE}$"], capture_output=True, text=True,
                               timeout=WAIT_SECONDS, check=True)
        window = found.stdout.split()[0]
        xdotool("windowfocus", "--sync", window)

    @classmethod
    def tearDownClass(cls):
        for process in (cls.tool, cls.display):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=WAIT_SECONDS)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        cls.service.close()
        cls.folder.cleanup()

    def scan(self, scan, field):
        """The burst, and if the field held a code, first the way back into it: Shift+Tab from
        the field after it, then the caret moved off the selection that focus brings."""
        if scan.held:
            scanner(scan.held, "CR")
            self.log.wait_for(f"pelmora.scan: scan taken by {field}")
            self.after_scan(field)
            person_keys("shift+Tab", "End", *(["Left"] * 4 if field == "barcodeEdit2" else []))
        scanner(scan.code, scan.suffix)
        self.log.wait_for(f"pelmora.scan: scan taken by {field}")
        if scan.suffix == "none":
            person_keys("Return")
        self.after_scan(field)

    def after_scan(self, field):
        if field == "barcodeinputEdit":
            self.log.wait_for("pelmora.post: /sh/code/search answered")

    def log_in_if_asked(self, first):
        if first:  # the first submit opens the login panel; logging in sends the record
            person_types(SHOP)
            person_keys("Return")
            person_types(PASSWORD)
            person_keys("Return", "Return")
            self.log.wait_for(f"pelmora.status: {LOGGED_IN}")

    def test_every_suffix_on_both_pages_stores_exactly_the_scanned_codes(self):
        for number, scan in enumerate(GOODS_SCANS):
            self.scan(scan, "barcodeinputEdit")
            # From the name the lookup filled: goods no., size, both prices, the quantity.
            person_keys(*["Return"] * 5)
            person_types(scan.amount)
            person_keys("Return")
            self.log_in_if_asked(number == 0)
            self.log.wait_for(f"pelmora.status: {GOODS_SUBMITTED}")

        person_keys("ctrl+Tab")  # to the stocktake page
        for scan in COUNT_SCANS:
            self.scan(scan, "barcodeEdit2")
            person_types(scan.amount)
            person_keys("Return")
            self.log.wait_for(f"pelmora.status: {COUNT_SUBMITTED}")

        lines = self.log.lines()
        # A burst that a stall of this machine split in two may count as two scans; none
        # may be refused, and each went into a barcode field.
        scans = {line for line in lines if line.startswith("pelmora.scan:")}
        self.assertEqual(scans, {"pelmora.scan: scan taken by barcodeinputEdit",
                                 "pelmora.scan: scan taken by barcodeEdit2"})
        statuses = {line for line in lines if line.startswith("pelmora.status:")}
        self.assertEqual(statuses, {f"pelmora.status: {text}" for text in
                                    (LOGGED_IN, GOODS_SUBMITTED, COUNT_SUBMITTED)})

        goods = self.exported("goods")
        self.assertEqual([(row["barcode"], row["name"], row["amount"]) for row in goods],
                         [(scan.code, NAME[scan.code], scan.amount) for scan in GOODS_SCANS])
        counts = self.exported("stocktake")
        self.assertEqual([(row["barcode"], row["amount"]) for row in counts],
                         [(scan.code, scan.amount) for scan in COUNT_SCANS])

    def exported(self, kind):
        text = self.service.command("export", "--shop", SHOP, kind, "--no-bom").decode()
        return list(csv.DictReader(io.StringIO(text)))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    TOOL_EXECUTABLE, SERVICE_EXECUTABLE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]])

"""The shop owner's pages in a real browser: a headless chromium drives a real shop service
whose records came in through the protocol, one test per journey an owner takes.

usage: /usr/bin/python3 admin_browser_test.py PATH/TO/pelmora-shop-service [unittest options]

Exits with 77 (a skip for CTest) when no chromium can start here, and only then."""

import csv
import datetime
import io
import os
import re
import secrets
import sys
import unittest
import urllib.parse
from decimal import Decimal, InvalidOperation

from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (SESSION_COOKIE, BrowserUnavailable, ShopService, sign_in,  # noqa: E402
                     start_browser)

SKIPPED = 77
WAIT_SECONDS = 20
PHONE_WIDTH = 360

SERVICE_EXECUTABLE = None
BROWSER = None

CATALOG = [
    ("6901234500011", "青岛啤酒经典", "500ml", "4.50"),
    ("6901234500028", "康师傅红烧牛肉面五连包家庭装", "5x105g", "15.90"),
    ("6901234500035", "农夫山泉饮用天然水", "550ml", "2.00"),
    ("6901234500042", "旺旺雪饼", "84g", "6.80"),
    ("6901234500059", "德芙丝滑牛奶巧克力", "43g", "9.90"),
    ("6901234500066", "维达抽纸", "3层130抽", "12.50"),
]
ITEM = {item[0]: item for item in CATALOG}
BEER, NOODLES, WATER, SNACK, CHOCOLATE, TISSUE = (item[0] for item in CATALOG)

# Each journey has a shop of its own, so that no journey sees another's rows whatever the order.
RECORDS_SHOP, OTHER_SHOP, VOID_SHOP, STOCKTAKE_SHOP, CATALOG_SHOP, SIGN_OUT_SHOP = (
    "200001", "200009", "200002", "200003", "200004", "200005")


def stock_in(barcode, amount):
    return ("in", barcode, amount)


def count(*rows):
    return ("count", rows)


# Each shop's records, in the order they are sent.
JOURNAL = {
    RECORDS_SHOP: [stock_in(BEER, "24"), stock_in(NOODLES, "6"), count((BEER, "20")),
                   stock_in(WATER, "12"), count((TISSUE, "9"))],
    OTHER_SHOP: [stock_in(SNACK, "3")],
    VOID_SHOP: [stock_in(SNACK, "2"), stock_in(CHOCOLATE, "5")],
    # The beer: counted, delivered, counted again, delivered after; the water: delivered, then
    # counted for the first time; the tissues: counted without a delivery.
    STOCKTAKE_SHOP: [count((BEER, "10")), stock_in(BEER, "5"), stock_in(WATER, "4"),
                     count((BEER, "12"), (WATER, "4"), (TISSUE, "7")), stock_in(BEER, "2")],
}


def expected_stocktake(journal):
    """barcode -> (previous count, stock-ins in between, latest count, difference), with
    FIRST_COUNT for the difference and None for the previous count of a barcode's first count:
    there is nothing to compare it with."""
    counts, stock_ins = {}, {}
    for position, entry in enumerate(journal):
        if entry[0] == "in":
            stock_ins.setdefault(entry[1], []).append((position, Decimal(entry[2])))
        else:
            for barcode, amount in entry[1]:
                counts.setdefault(barcode, []).append((position, Decimal(amount)))
    expected = {}
    for barcode, taken in counts.items():
        latest_at, latest = taken[-1]
        previous_at, previous = taken[-2] if len(taken) > 1 else (-1, None)
        delivered = sum((amount for at, amount in stock_ins.get(barcode, [])
                         if previous_at < at < latest_at), Decimal(0))
        expected[barcode] = (previous, delivered, latest, FIRST_COUNT if previous is None
                             else latest - (previous + delivered))
    return expected


FIRST_COUNT = "首次盘点"


def number(text):
    """A number shown in a cell, or None for a cell without one ("—", empty)."""
    cleaned = text.strip().replace("\u2212", "-").replace("+", "").replace(",", "")
    try:
        return Decimal(cleaned)
    except InvalidOperation:
        return None


class AdminPagesInBrowser(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.password = secrets.token_urlsafe(12)
        cls.service = ShopService(SERVICE_EXECUTABLE)
        try:
            for shop in (RECORDS_SHOP, OTHER_SHOP, VOID_SHOP, STOCKTAKE_SHOP, CATALOG_SHOP,
                         SIGN_OUT_SHOP):
                cls.service.add_shop(shop, cls.password)
            cls.service.import_catalog(CATALOG)
            cls.service.start()
            for shop, journal in JOURNAL.items():
                for entry in journal:
                    if entry[0] == "in":
                        name, guige, price = ITEM[entry[1]][1:]
                        cls.service.add_goods(shop, entry[1], name, entry[2], price=price,
                                              guige=guige)
                    else:
                        cls.service.count(shop, entry[1])
        except BaseException:
            cls.service.close()
            raise
        cls.today = datetime.date.today().isoformat()

    @classmethod
    def tearDownClass(cls):
        cls.service.close()

    def setUp(self):
        self.browser = BROWSER
        self.browser.execute_cdp_cmd("Network.clearBrowserCookies", {})

    # -- helpers

    def wait_for(self, css):
        return WebDriverWait(self.browser, WAIT_SECONDS).until(
            EC.presence_of_element_located((By.CSS_SELECTOR, css)),
            f"no {css} on {self.browser.current_url}")

    def wait_until(self, condition, message):
        return WebDriverWait(self.browser, WAIT_SECONDS).until(lambda _: condition(), message)

    def wait_for_page_after(self, element):
        """Waits until the page that held element has been replaced by the next one."""
        WebDriverWait(self.browser, WAIT_SECONDS).until(
            EC.staleness_of(element), f"{self.browser.current_url} stayed")

    def find(self, css, within=None):
        return (within or self.browser).find_elements(By.CSS_SELECTOR, css)

    def path(self):
        return urllib.parse.urlsplit(self.browser.current_url).path

    def rows(self, table_css, row_css):
        """The table's body rows as (element, {column title: cell text})."""
        table = self.wait_for(table_css)
        titles = [cell.text.strip() for cell in self.find("thead th", table)]
        self.assertTrue(titles, f"{table_css} has no column titles")
        shown = []
        for row in self.find(f"tbody {row_css}", table):
            cells = [cell.text.strip() for cell in self.find("td", row)]
            shown.append((row, dict(zip(titles, cells))))
        return shown

    def session(self):
        cookie = self.browser.get_cookie(SESSION_COOKIE)
        self.assertIsNotNone(cookie, f"no {SESSION_COOKIE} cookie after signing in")
        return cookie

    def totals(self):
        text = self.wait_for("#totals").text
        found = {}
        for kind in ("入库", "盘点", "作废"):
            match = re.search(kind + r"\s*(\d+)\s*条", text)
            found[kind] = int(match.group(1)) if match else None
        return found

    # -- journeys

    def test_sign_in_see_todays_rows_and_filter(self):
        self.browser.get(self.service.url("/admin/"))
        self.assertEqual(self.path(), "/admin/login")
        refused = self.find("form#login")[0]
        self.find("input[name=shopid]", refused)[0].send_keys(RECORDS_SHOP)
        self.find("input[name=password]", refused)[0].send_keys(self.password + "x")
        self.find("button#sign-in", refused)[0].click()
        self.wait_for("p.error")
        # Refused as a wrong password: the sign-in form is offered again.
        self.assertTrue(self.find("form#login"), self.find("p.error")[0].text)
        self.assertFalse(self.find("form#logout"), "a wrong password signed in")

        sign_in(self.browser, self.service, RECORDS_SHOP, self.password)
        cookie = self.session()
        self.assertEqual((cookie.get("httpOnly"), cookie.get("secure"), cookie.get("sameSite"),
                          cookie.get("path")), (True, True, "Strict", "/admin"))
        self.browser.get(self.service.url("/admin/"))
        self.assertEqual(self.path(), "/admin/records")

        journal = JOURNAL[RECORDS_SHOP]
        sent = sorted([("入库", e[1], Decimal(e[2])) for e in journal if e[0] == "in"] +
                      [("盘点", barcode, Decimal(amount))
                       for e in journal if e[0] == "count" for barcode, amount in e[1]])
        shown = self.rows("table#records", "tr[data-record]")
        # Only this shop's rows: the other shop's stock-in of today is not among them.
        self.assertEqual(sorted((c["类型"], c["条码"], number(c["数量"])) for _, c in shown), sent)
        numbers = [int(row.get_attribute("data-record")) for row, _ in shown]
        self.assertEqual(numbers, sorted(numbers, reverse=True), "rows are not newest first")
        totals = self.totals()
        self.assertEqual((totals["入库"], totals["盘点"]),
                         tuple(sum(1 for s in sent if s[0] == kind) for kind in ("入库", "盘点")))

        # Part of a name finds the one row with it.
        wanted = "牛肉面"
        form = self.find("form#filter")[0]
        self.find("input[name=q]", form)[0].send_keys(wanted)
        self.find("button#apply", form)[0].click()
        self.wait_for_page_after(form)
        shown = self.rows("table#records", "tr[data-record]")
        self.assertEqual([c["条码"] for _, c in shown],
                         [b for b, name, _, _ in CATALOG if wanted in name])

    def test_void_a_row_which_the_csv_then_leaves_out(self):
        sign_in(self.browser, self.service, VOID_SHOP, self.password)
        self.browser.get(self.service.url("/admin/records"))
        rows = {c["条码"]: row for row, c in self.rows("table#records", "tr[data-record]")}
        voided = rows[CHOCOLATE].get_attribute("data-record")
        kept = rows[SNACK].get_attribute("data-record")

        self.find("a.void-link", rows[CHOCOLATE])[0].click()
        form = self.wait_for("form#void")
        reason = "扫码枪重复扫描"
        self.find("input[name=reason]", form)[0].send_keys(reason)
        self.find("button#confirm-void", form)[0].click()
        self.wait_until(lambda: self.path() == "/admin/records", "no way back to the records")
        self.assertIn(f"day={self.today}", self.browser.current_url)

        row = self.wait_for(f'tr[data-record="{voided}"]')
        self.assertIn("void", row.get_attribute("class").split())
        self.assertIn(reason, row.text)
        self.assertFalse(self.find("a.void-link", row), "a void row can be voided again")
        self.assertTrue(self.find(f'tr[data-record="{kept}"] a.void-link'))
        self.assertEqual(self.totals()["作废"], 1)

        # The download form asks for the shown day by default.
        download = self.find("form#download")[0]
        fields = {name: self.find(f"input[name={name}]", download)[0].get_attribute("value")
                  for name in ("from", "to")}
        self.assertEqual(fields, {"from": self.today, "to": self.today})
        query = urllib.parse.urlencode({"kind": "goods", **fields})
        status, _, body = self.service.get(f"/admin/export?{query}", self.session()["value"])
        self.assertEqual(status, 200)
        page_header, _, page_rows = body.partition(b"\r\n")
        cli_header, _, cli_rows = self.service.export(VOID_SHOP, "goods", self.today).partition(
            b"\r\n")
        self.assertEqual(page_header.decode("utf-8-sig"),
                         "记录号,时间,条码,名称,货号,规格,零售价,会员价,数量")
        self.assertEqual(cli_header.decode("utf-8-sig").split(",")[0], "record")
        self.assertEqual(page_rows, cli_rows)
        lines = list(csv.reader(io.StringIO(body.decode("utf-8-sig"), newline="")))
        self.assertEqual([line[0] for line in lines[1:]], [kept])

    def test_stocktake_difference(self):
        sign_in(self.browser, self.service, STOCKTAKE_SHOP, self.password)
        self.find("a#nav-stocktake")[0].click()
        self.wait_for("table#stocktake")
        shown, order = {}, []
        for row, cells in self.rows("table#stocktake", "tr[data-barcode]"):
            self.assertEqual(cells["差异"], self.find("td.diff", row)[0].text.strip())
            barcode = row.get_attribute("data-barcode")
            order.append(barcode)
            difference = cells["差异"]
            shown[barcode] = (
                number(cells["上次盘点"]), number(cells["期间入库"]) or 0,
                number(cells["本次盘点"]),
                difference if difference == FIRST_COUNT else number(difference))
        expected = expected_stocktake(JOURNAL[STOCKTAKE_SHOP])
        self.assertEqual(shown, expected)
        firsts = sorted(barcode for barcode, line in expected.items() if line[3] == FIRST_COUNT)
        self.assertTrue(firsts)
        self.assertEqual(order[-len(firsts):], firsts,
                         "first counts come after the differences, by barcode")

        # The download holds what the page shows, in the order chosen on the page.
        for sort in ("a#sort-barcode", "a#sort-diff"):
            self.find(sort)[0].click()
            self.wait_until(lambda: self.find(f"{sort}[aria-current]"), f"{sort} not chosen")
            table = self.wait_for("table#stocktake")
            page = [[cell.text.strip() for cell in self.find("th", table)]]
            page += [[cell.text.strip() for cell in self.find("td", row)]
                     for row in self.find("tbody tr", table)]
            link = urllib.parse.urlsplit(self.find("a#csv-stocktake")[0].get_attribute("href"))
            status, _, body = self.service.get(f"{link.path}?{link.query}",
                                               self.session()["value"])
            self.assertEqual(status, 200)
            self.assertTrue(body.startswith(b"\xef\xbb\xbf"))
            download = list(csv.reader(io.StringIO(body.decode("utf-8-sig"), newline="")))
            self.assertEqual(download, page, sort)

    def test_add_catalogue_item_which_the_lookup_then_answers(self):
        barcode, name, guige, price = "6901234599990", "白象汤好喝老母鸡汤面", "112g", "5.50"
        self.assertIs(self.service.lookup(barcode).get("success"), False)

        sign_in(self.browser, self.service, CATALOG_SHOP, self.password)
        self.find("a#nav-catalog")[0].click()
        form = self.wait_for("form#catalog-add")
        for field, value in (("barcode", barcode), ("name", name), ("guige", guige),
                             ("price", price)):
            self.find(f"input[name={field}]", form)[0].send_keys(value)
        self.find("button#add-item", form)[0].click()
        self.wait_for_page_after(form)
        self.wait_for("p.notice, p.error")
        refusals = self.find("p.error")
        self.assertFalse(refusals, refusals and refusals[0].text)

        search = self.find("form#catalog-search")[0]
        query = self.find("input[name=q]", search)[0]
        query.clear()
        query.send_keys(barcode)
        search.submit()
        self.wait_for_page_after(search)
        row = self.wait_for(f'table#catalog tr[data-barcode="{barcode}"]')
        self.assertIn(name, row.text)

        answer = self.service.lookup(barcode)
        self.assertEqual((answer.get("success"), answer.get("name"), answer.get("guige")),
                         (True, name, guige))
        self.assertEqual(Decimal(answer.get("price")), Decimal(price))

    def test_sign_out_then_admin_asks_to_sign_in(self):
        sign_in(self.browser, self.service, SIGN_OUT_SHOP, self.password)
        token = self.session()["value"]
        self.find("button#sign-out")[0].click()
        self.wait_for("form#login")

        self.browser.get(self.service.url("/admin/"))
        self.assertEqual(self.path(), "/admin/login")
        self.assertFalse(self.find("form#logout"))
        # The session is ended in the service, not only forgotten by the browser.
        status, headers, _ = self.service.get("/admin/records", token)
        self.assertEqual(status, 302)
        self.assertEqual(urllib.parse.urlsplit(headers["Location"]).path, "/admin/login")

    def assert_fits_a_phone(self, path, table_css, cell_css):
        """At 360 x 640 every row's named cells are on screen without scrolling sideways, and
        the names are not squeezed into a narrow column."""
        self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": PHONE_WIDTH, "height": 640, "deviceScaleFactor": 2, "mobile": True})
        self.addCleanup(self.browser.execute_cdp_cmd, "Emulation.clearDeviceMetricsOverride", {})
        self.browser.get(self.service.url(path))
        rows = self.find(f"{table_css} tbody tr")
        self.assertTrue(rows)
        for row in rows:
            for css in cell_css:
                cell = self.find(css, row)[0]
                box = cell.rect
                self.assertTrue(cell.is_displayed() and box["width"] > 0, f"{css} hidden")
                self.assertGreaterEqual(box["x"], 0, f"{css} of {row.text!r}")
                self.assertLessEqual(box["x"] + box["width"], PHONE_WIDTH,
                                     f"{css} of {row.text!r} is off screen")
            self.assertGreater(self.find("td.name", row)[0].rect["width"], PHONE_WIDTH / 2,
                               f"the name of {row.text!r} is squeezed")
        width = self.browser.execute_script("return document.documentElement.scrollWidth")
        self.assertLessEqual(width, PHONE_WIDTH, f"{path} scrolls sideways at 360 px")

    def test_records_page_fits_a_phone(self):
        sign_in(self.browser, self.service, RECORDS_SHOP, self.password)
        self.assert_fits_a_phone("/admin/records", "table#records",
                                 ("td.code", "td.name", "td.amount"))
        chart = self.find("#chart svg")[0].rect
        self.assertLessEqual(chart["x"] + chart["width"], PHONE_WIDTH, "the chart is cut off")
        self.assertGreater(chart["width"], PHONE_WIDTH * 0.8, "the chart is too small to read")
        label = self.browser.execute_script(
            "const box = document.querySelector('#chart text.label').getBoundingClientRect();"
            "return box.height;")
        self.assertGreaterEqual(label, 10, "the chart's dates are too small to read")

    def test_stocktake_page_fits_a_phone(self):
        sign_in(self.browser, self.service, STOCKTAKE_SHOP, self.password)
        self.assert_fits_a_phone("/admin/stocktake", "table#stocktake",
                                 ("td.code", "td.name", "td.latest", "td.diff"))


def main():
    global SERVICE_EXECUTABLE, BROWSER
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    SERVICE_EXECUTABLE = sys.argv[1]
    try:
        BROWSER = start_browser()
    except BrowserUnavailable as reason:
        print(f"admin_browser_tests: SKIPPED, no browser: {reason}")
        return SKIPPED
    try:
        result = unittest.main(argv=[sys.argv[0], *sys.argv[2:]], exit=False, verbosity=2).result
    finally:
        BROWSER.quit()
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())

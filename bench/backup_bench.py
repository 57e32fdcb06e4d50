#!/usr/bin/env python3
"""The cost of a backup on a working shop: the service executable over a journal of ROWS rows
(default 1,000,000), 8 clients adding goods on kept-alive connections. Writes the goods-add
latency (p50, p99, max) for WINDOW seconds without a backup, then while `backup --to` runs
beside them, and the backup's time and size.

    bench/backup_bench.py build/bench/server/pelmora-shop-service [ROWS] [WINDOW]
"""
import http.client
import os
import socket
import sqlite3
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CLIENTS = 8


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def fill_journal(database, rows):
    db = sqlite3.connect(database)
    with db:
        db.executemany(
            "INSERT INTO journal (kind, shop_id, barcode, name, price, amount)"
            " VALUES ('goods', '100001', ?, ?, '3.50', '1')",
            ((f"69{i:011d}", f"商品{i % 5000}") for i in range(rows)))
    db.close()


def clients_for(seconds, port, context, during=None):
    """Latencies in ms of every goods add by the clients for that many seconds; or, given
    `during`, while it runs beside them (from a moment after they start), with its result."""
    latencies, errors = [], []
    stop = threading.Event()

    def client(number):
        connection = http.client.HTTPSConnection("localhost", port, context=context)
        sent = 0
        while not stop.is_set():
            body = ('{"shopid":"100001","barcode":"b%d-%d","name":"n","goods_no":"","price":"1",'
                    '"price2":"1","amount":"1","guige":""}' % (number, sent))
            start = time.perf_counter()
            connection.request("POST", "/app/goods/add", body)
            reply = connection.getresponse().read()
            latencies.append((time.perf_counter() - start) * 1000)
            if reply != b'{"success":true}':
                errors.append(reply)
            sent += 1

    threads = [threading.Thread(target=client, args=(n,)) for n in range(CLIENTS)]
    for thread in threads:
        thread.start()
    result = None
    if during:
        time.sleep(0.2)
        result = during()
    else:
        time.sleep(seconds)
    stop.set()
    for thread in threads:
        thread.join()
    return latencies, errors, result


def describe(name, latencies, errors):
    ordered = sorted(latencies)
    p99 = ordered[int(len(ordered) * 0.99) - 1]
    print(f"{name}: {len(ordered)} goods adds, {len(errors)} failed; latency p50 "
          f"{statistics.median(ordered):.1f} ms, p99 {p99:.1f} ms, max {ordered[-1]:.1f} ms")


def main():
    service = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    window = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    with tempfile.TemporaryDirectory() as data:
        subprocess.run([service, "add-shop", "100001", "--data", data], input=b"bench\n",
                       check=True, capture_output=True)
        started = time.perf_counter()
        fill_journal(os.path.join(data, "shop.db"), rows)
        print(f"journal of {rows} rows made in {time.perf_counter() - started:.1f} s, "
              f"{os.path.getsize(os.path.join(data, 'shop.db')) / 1e6:.0f} MB")
        port = free_port()
        serve = subprocess.Popen([service, "serve", "--data", data, "--listen",
                                  f"127.0.0.1:{port}"], stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):
                try:
                    socket.create_connection(("127.0.0.1", port), 0.1).close()
                    break
                except OSError:
                    time.sleep(0.1)
            # serve made its CA at start
            context = ssl.create_default_context(cafile=os.path.join(data, "ca.pem"))
            describe("without a backup", *clients_for(window, port, context)[:2])

            def backup():
                started = time.perf_counter()
                subprocess.run([service, "backup", "--data", data, "--to",
                                os.path.join(data, "copy.db")], check=True,
                               capture_output=True)
                return time.perf_counter() - started

            latencies, errors, took = clients_for(window, port, context, backup)
            describe("with a backup", latencies, errors)
            print(f"backup: {took:.2f} s for "
                  f"{os.path.getsize(os.path.join(data, 'copy.db')) / 1e6:.0f} MB")
        finally:
            serve.terminate()
            serve.wait()


if __name__ == "__main__":
    main()

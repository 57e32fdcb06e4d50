#!/usr/bin/env python3
"""Packs the drawn icon sizes into one Windows .ico (PNG-compressed entries, which every
Windows since Vista reads). Usage: pack_icon.py OUT.ico IN.png..."""
import struct
import sys


def png_size(data):
    width, height = struct.unpack(">II", data[16:24])
    return width, height


def main(out, pngs):
    images = [open(path, "rb").read() for path in pngs]
    offset = 6 + 16 * len(images)
    directory = b""
    for data in images:
        width, height = png_size(data)
        # 256 is written as 0 in the one-byte size fields.
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as ico:
        ico.write(struct.pack("<HHH", 0, 1, len(images)) + directory + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])

#!/usr/bin/env python3
"""Writes a small ROM image with an archive directory, for trying the tool out
and for the README's screenshot. Compressed archives hold literal-only
streams: a little-endian size word, then one 0xFF flag byte per eight bytes."""
import random
import struct
import sys

DIRECTORY_BASE = 0x30000
PADDED, RAW = 0x20000000, 0x40000000


def literal_stream(data: bytes) -> bytes:
    out = bytearray(struct.pack("<H", len(data)))
    for i in range(0, len(data), 8):
        group = data[i:i + 8]
        out.append((1 << len(group)) - 1)
        out += group
    return bytes(out)


def main(path: str) -> None:
    rng = random.Random(1)
    archives = []
    for k in range(40):
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(16, 1500)))
        raw = k % 5 == 3
        stored = data if raw else literal_stream(data)
        archives.append((stored, raw))

    count = len(archives)
    offset = 4 * (count + 1)
    words, body = [], bytearray()
    for stored, raw in archives:
        padded = len(stored) % 2 == 1
        words.append(offset | (RAW if raw else 0) | (PADDED if padded else 0))
        body += stored + (b"\0" if padded else b"")
        offset += len(stored) + (1 if padded else 0)
    words.append(offset)

    image = bytearray(b"\xff" * DIRECTORY_BASE)
    image += b"".join(struct.pack(">I", w) for w in words) + body
    image += b"\xff" * (0x80000 - len(image))  # spare room for growing archives
    with open(path, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "demo.smc")

#!/usr/bin/env python3
"""Writes a small ROM image with an archive directory, for trying the tool out
and for the README's screenshot. Compressed archives hold literal-only
streams: a little-endian size word, then one 0xFF flag byte per eight bytes."""
import random
import sys

from romlayout import lay_out, literal_stream


def main(path: str) -> None:
    rng = random.Random(1)
    archives = []
    for k in range(40):
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(16, 1500)))
        raw = k % 5 == 3
        stored = data if raw else literal_stream(data)
        archives.append((stored, raw))

    image = lay_out(archives, 0x80000)  # spare room for growing archives
    with open(path, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "demo.smc")

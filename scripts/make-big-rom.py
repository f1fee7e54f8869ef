#!/usr/bin/env python3
"""Writes a large ROM image with many archives, for timing extraction. The
image is the same for the same arguments. Compressed archives hold
literal-only streams (a little-endian size word, then one flag byte per eight
bytes) and so look compressed; the others are stored raw and open with the
word 0, so they do not. Archive sizes vary at random around the share of the
image each one gets."""
import argparse
import random

from romlayout import DIRECTORY_BASE, lay_out, literal_stream

SPARE = 0x10000          # room left free behind the last archive
MAX_UNPACKED = 0x6FFF    # a first word below 0x7000 marks a stream


def build(size: int, count: int, compressed: int, seed: int) -> bytes:
    rng = random.Random(seed)
    directory = 4 * (count + 1)
    budget = size - DIRECTORY_BASE - directory - SPARE - count  # one pad byte each at most
    weights = [rng.uniform(0.5, 1.5) for _ in range(count)]
    scale = budget / sum(weights)
    kinds = [True] * compressed + [False] * (count - compressed)
    rng.shuffle(kinds)

    archives = []
    for weight, packed in zip(weights, kinds):
        share = max(8, int(weight * scale))
        if packed:
            length = min(MAX_UNPACKED, (share - 2) * 8 // 9)
            archives.append((literal_stream(rng.randbytes(length)), False))
        else:
            archives.append((b"\0\0" + rng.randbytes(share - 2), True))
    return lay_out(archives, size)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("path")
    parser.add_argument("--size", type=int, default=16 * 1024 * 1024, help="image length in bytes")
    parser.add_argument("--archives", type=int, default=6000)
    parser.add_argument("--compressed", type=int, default=5341, help="how many archives look compressed")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if not 0 <= args.compressed <= args.archives:
        parser.error("--compressed must lie between 0 and --archives")
    with open(args.path, "wb") as f:
        f.write(build(args.size, args.archives, args.compressed, args.seed))


if __name__ == "__main__":
    main()

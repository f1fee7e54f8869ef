#!/usr/bin/env python3
"""Writes a large ROM image with many archives, for timing extraction. The
image is the same for the same arguments. Compressed archives hold
literal-only streams (a little-endian size word, then one flag byte per eight
bytes) and so look compressed; the others are stored raw and open with the
word 0, so they do not. Archive sizes vary at random around the share of the
image each one gets."""
import argparse
import random
import struct

DIRECTORY_BASE = 0x30000
PADDED, RAW = 0x20000000, 0x40000000
SPARE = 0x10000          # room left free behind the last archive
MAX_UNPACKED = 0x6FFF    # a first word below 0x7000 marks a stream


def literal_stream(data: bytes) -> bytes:
    out = bytearray(struct.pack("<H", len(data)))
    for i in range(0, len(data), 8):
        group = data[i:i + 8]
        out.append((1 << len(group)) - 1)
        out += group
    return bytes(out)


def build(size: int, count: int, compressed: int, seed: int) -> bytes:
    rng = random.Random(seed)
    directory = 4 * (count + 1)
    budget = size - DIRECTORY_BASE - directory - SPARE - count  # one pad byte each at most
    weights = [rng.uniform(0.5, 1.5) for _ in range(count)]
    scale = budget / sum(weights)
    kinds = [True] * compressed + [False] * (count - compressed)
    rng.shuffle(kinds)

    offset = directory
    words, body = [], bytearray()
    for weight, packed in zip(weights, kinds):
        share = max(8, int(weight * scale))
        if packed:
            length = min(MAX_UNPACKED, (share - 2) * 8 // 9)
            stored = literal_stream(rng.randbytes(length))
        else:
            stored = b"\0\0" + rng.randbytes(share - 2)
        padded = len(stored) % 2 == 1
        words.append(offset | (0 if packed else RAW) | (PADDED if padded else 0))
        body += stored + (b"\0" if padded else b"")
        offset += len(stored) + (1 if padded else 0)
    words.append(offset)

    image = bytearray(b"\xff" * DIRECTORY_BASE)
    image += b"".join(struct.pack(">I", w) for w in words) + body
    if len(image) > size:
        raise SystemExit(f"the archives need {len(image)} bytes, more than {size}")
    image += b"\xff" * (size - len(image))
    return bytes(image)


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

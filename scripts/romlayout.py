"""What the ROM image generators share: literal-only streams and the layout
of archives behind a directory at DIRECTORY_BASE."""
import struct

DIRECTORY_BASE = 0x30000
PADDED, RAW = 0x20000000, 0x40000000


def literal_stream(data: bytes) -> bytes:
    """A stream of literals only: a little-endian size word, then one flag
    byte per eight bytes."""
    out = bytearray(struct.pack("<H", len(data)))
    for i in range(0, len(data), 8):
        group = data[i:i + 8]
        out.append((1 << len(group)) - 1)
        out += group
    return bytes(out)


def lay_out(archives, size: int) -> bytes:
    """An image of `size` bytes: 0xFF up to the directory, the directory of
    `archives` ((stored bytes, raw) pairs, odd ones followed by a pad byte),
    the archives back to back behind it and 0xFF behind them."""
    offset = 4 * (len(archives) + 1)
    words, body = [], bytearray()
    for stored, raw in archives:
        padded = len(stored) % 2 == 1
        words.append(offset | (RAW if raw else 0) | (PADDED if padded else 0))
        body += stored + (b"\0" if padded else b"")
        offset += len(stored) + (1 if padded else 0)
    words.append(offset)

    image = bytearray(b"\xff" * DIRECTORY_BASE)
    image += b"".join(struct.pack(">I", w) for w in words) + body
    if len(image) > size:
        raise SystemExit(f"the archives need {len(image)} bytes, more than {size}")
    image += b"\xff" * (size - len(image))
    return bytes(image)


if __name__ == "__main__":
    import argparse
    # A library of the generators, not a program: it answers --help and
    # refuses everything else.
    argparse.ArgumentParser(description=__doc__).parse_args()
    raise SystemExit("romlayout.py is imported by make-demo-rom.py and make-big-rom.py; run one of those")

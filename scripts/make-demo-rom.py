#!/usr/bin/env python3
"""Writes a small ROM image with an archive directory, for trying the tool out
and for the README's screenshot. Compressed archives hold literal-only
streams: a little-endian size word, then one 0xFF flag byte per eight bytes."""
import argparse
import math
import random
import struct

from romlayout import lay_out, literal_stream


def planar_4bpp(pixels, width: int) -> bytes:
    """8x8 tiles, left to right and top to bottom, of a picture `width`
    pixels wide (pixels: rows of colour indexes 0-15): per tile, planes 0
    and 1 row by row, then planes 2 and 3."""
    height = len(pixels)
    out = bytearray()
    for top in range(0, height, 8):
        for left in range(0, width, 8):
            for pair in (0, 2):
                for row in range(8):
                    for plane in (pair, pair + 1):
                        byte = 0
                        for x in range(8):
                            byte |= ((pixels[top + row][left + x] >> plane) & 1) << (7 - x)
                        out.append(byte)
    return bytes(out)


def tile_sheet() -> bytes:
    """A 128x64 picture of rings and waves in 16 colours, as 4 bpp tiles."""
    width, height = 128, 64
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            ring = math.hypot(x - 40, y - 32) / 3
            wave = 4 * math.sin(x / 9) + 3 * math.cos(y / 7)
            row.append(int(ring + wave) % 16)
        pixels.append(row)
    return planar_4bpp(pixels, width)


def palette() -> bytes:
    """Four sub-palettes of 16 colours in the console's format, 15-bit words,
    red in the low bits; each a turn of the colour wheel further. Colour 0 of
    each is black, so that the archive's first word is 0 and it is not taken
    for a stream."""
    words = []
    for sub in range(4):
        words.append(0)
        for i in range(1, 16):
            turn = i / 16 * 2 * math.pi + sub * 1.3
            red = round(31 * (0.5 + 0.5 * math.sin(turn)))
            green = round(31 * (0.5 + 0.5 * math.sin(turn + 2.1)))
            blue = round(31 * (0.5 + 0.5 * math.sin(turn + 4.2)))
            words.append(red | green << 5 | blue << 10)
    return struct.pack(f"<{len(words)}H", *words)


def main(path: str) -> None:
    rng = random.Random(1)
    archives = []
    for k in range(40):
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(16, 1500)))
        raw = k % 5 == 3
        stored = data if raw else literal_stream(data)
        archives.append((stored, raw))

    # Something for the viewer: a tile graphic and its palette.
    archives.append((literal_stream(tile_sheet()), False))
    archives.append((palette(), True))

    image = lay_out(archives, 0x80000)  # spare room for growing archives
    with open(path, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("path", nargs="?", default="demo.smc", help="where to write the image (demo.smc)")
    main(parser.parse_args().path)

#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Each seed is one case worth starting from, in the input layout that the
comment at the top of the target's source describes. Run it after changing a
layout; the seeds are committed, so builds do not need Python.
"""
import pathlib
import struct
import zlib

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"

DIRECTORY_BASE = 0x30000
PADDED = 0x20000000
RAW = 0x40000000


def u16(value):
    return struct.pack("<H", value & 0xFFFF)


def s16(value):
    return struct.pack("<h", value)


def s8(value):
    return struct.pack("<b", value)


def be32(*words):
    return b"".join(struct.pack(">I", word) for word in words)


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(bytes(data))


def stream(size, items):
    """A compressed stream of unpacked size `size` from ('lit', byte) and
    ('ref', slot, length) items, flag bytes placed before each group of 8."""
    out = bytearray(u16(size))
    for group in range(0, len(items), 8):
        flags = 0
        body = bytearray()
        for bit, item in enumerate(items[group:group + 8]):
            if item[0] == "lit":
                flags |= 1 << bit
                body.append(item[1])
            else:
                _, slot, length = item
                body += u16((length - 3) << 12 | slot)
        out.append(flags)
        out += body
    return bytes(out)


# decode: unreadable tail (u16), room beyond the unpacked size (s16), stream.
def decode_seeds():
    def seed(name, data, unreadable=0, room=0):
        write("decode", name, u16(unreadable) + s16(room) + data)

    abc = bytes.fromhex("0900076162630030")
    run54 = bytes.fromhex("3600016100F012F000E0")
    ten = bytes.fromhex("0A00FF616263646566676803696A")
    seed("abcabcabc-exact-room", abc)
    seed("run-with-overrun-room", run54, room=17)
    seed("overrun-dropped", bytes.fromhex("0500016100F0"))
    seed("cut-inside-reference", abc, unreadable=1)
    seed("cut-before-second-flag-byte", ten, unreadable=3)
    seed("destination-too-small", run54, room=-10)
    seed("empty-stream", bytes.fromhex("0000"))
    seed("size-word-cut", bytes.fromhex("05"))
    seed("reference-into-cleared-window", bytes.fromhex("0300000000"))
    seed("pad-byte-counted", bytes.fromhex("0200036162") + b"\x00")
    seed("odd-stream-without-pad", bytes.fromhex("0200036162"))
    # 4086 zero bytes, ten literals up to slot 4095, then a reference to slot
    # 4094 that reads slots 4094, 4095, 0, 1, 2 as it overwrites 0, 1, 2.
    items = [("ref", 0, 18)] * 227 + [("lit", b) for b in range(1, 11)] + [("ref", 4094, 5)]
    seed("reference-wrapping-the-window", stream(4101, items))


# directory: mode byte, length field (u16), probe archive (u16), placed bytes.
def directory_seeds():
    def seed(name, placed, length=0, mode=0, probe=0):
        write("directory", name, bytes([mode]) + u16(length) + u16(probe) + placed)

    example = bytearray(0x50)
    example[0:16] = be32(0x00000010, 0x60000020, 0x00000030, 0x00000050)
    example[0x10:0x12] = b"\x34\x12"
    example[0x20:0x22] = b"\x00\x80"
    example[0x30:0x32] = b"\xCD\xAB"
    seed("three-archives", example, probe=3)
    seed("image-ends-inside-directory", example, length=-(0x50 - 10))
    seed("first-word-half-past-end", be32(0x00000008, 0x0000000A) + b"\x77")
    seed("word0-below-4", be32(0x00000000) + bytes(60), probe=0xFFFF)
    seed("descending-and-wide-steps", be32(0x14, 0x20, 0x10, 0x12355, 0x30) + bytes(0x2C))
    seed("unused-bits-set", be32(0x9F000010, 0xFF000020, 0x80000030, 0xE0000050) + bytes(0x40))
    seed("no-archives", be32(0x00000004))
    seed("image-ends-in-word0", be32(0x00000010), length=-2)
    seed("image-shorter-than-base", b"", length=0x1000, mode=1)
    seed("empty-image", b"", length=0, mode=1)


# compress: run length (u16), run pattern, room delta (s8), data.
def compress_seeds():
    def seed(name, data, run=0, pattern=0, room=0):
        write("compress", name, u16(run) + bytes([pattern]) + s8(room) + data)

    seed("abcabcabc", b"abcabcabc")
    seed("abcabcabc-one-byte-short", b"abcabcabc", room=-1)
    seed("run-of-54", b"a" * 54)
    seed("run-of-21-last-match-cut", b"a" * 21)
    seed("tie-goes-to-oldest-slot", b"abcXabcYabc")
    seed("zeros-match-cleared-window", bytes(5))
    seed("ten-literals-two-flag-bytes", b"abcdefghij")
    seed("empty", b"")
    seed("empty-without-room", b"", room=-1)
    # Bytes 1-3 sit in the slots just after the write position when the
    # window wraps; the stream ends with (4, 17), 7A, (2004, 3), 71.
    oldest = bytearray(b"d" * 4100)
    oldest[0:4] = b"abcx"
    oldest[2004:2008] = b"xxxb"
    oldest[4095] = 0x7A
    oldest[4096:4100] = b"xxxq"
    seed("oldest-slots-after-wrap", bytes(oldest))
    seed("text-after-a-window-of-run",
         b"the quick brown fox jumps over the lazy dog; the quick brown fox", run=4090, pattern=0x41)


# smallest: run length (u16), run pattern, data.
def smallest_seeds():
    def seed(name, data, run=0, pattern=0):
        # Runs longer than 255 bytes are marked by bit 15.
        write("smallest", name, u16(run | (0x8000 if run > 0xFF else 0)) + bytes([pattern]) + data)

    seed("empty", b"")
    seed("greedy-not-smallest", b"bbaabbababba")
    seed("overlapping-copy", b"abcabcabcabcab")
    seed("zeros-match-cleared-window", bytes(14))
    seed("text-between-zeros", b"a\0\0\0bc\0\0\0a\0\0\0b")
    seed("match-cut-by-the-end", b"abcdxabcdabc")
    # A long stretch of full-length matches that the encoder fills in, then
    # data that breaks it.
    seed("aaax-then-text", b"the quick brown fox jumps over the lazy dog", run=3000, pattern=0x41 + 3 * 8)
    seed("run-past-the-window-then-text",
         b"the quick brown fox jumps over the lazy dog; the quick brown fox", run=4200, pattern=0x41)
    seed("two-symbols", bytes((i * 7 + i // 3) % 5 % 2 for i in range(1000)))
    # Only the 3-byte reference from a position inside a cheaper one gives
    # the smallest stream here.
    seed("three-byte-reference-where-the-cost-is-flat", b"\x8a&\x00ab", run=38)


# The directory of the repacking targets: see generatedrom.h.
HUGE_FIXED_COUNT = 255
HUGE_FIXED_SIZE = 0xFE00


def directory(sizes, slack=0, end_bits=0, flags=None, moved=None, huge=False):
    flags = flags or [0] * len(sizes)
    if huge:
        out = bytearray([0xFF, (len(sizes) - 1) << 2 | (1 if moved else 0)])
        out += u16(slack)
    else:
        out = bytearray([len(sizes), 1 if moved else 0])
        out += s16(slack)
    out.append(end_bits)
    for size, flag in zip(sizes, flags):
        if huge:
            out += u16(size)
        elif size >= 0xFF:
            out += b"\xFF" + u16(size)
        else:
            out.append(size)
        out.append(flag)
    if moved:
        word, amount = moved
        out += u16(word) + struct.pack("<I", amount)[:3]
    return out


def change(index, length, kind=0, raw=False):
    out = bytearray(u16(index))
    out.append(kind | (4 if raw else 0))
    if kind == 0:
        out.append(length)
    elif kind == 1:
        out += u16(length)
    else:
        out += s8(length) if kind == 3 else bytes([length])
    return out


def huge_tail(count, below_limit):
    """Tail sizes of `count` archives that end `below_limit` bytes below the
    largest 24-bit offset, behind the fixed archives."""
    fixed_end = 4 * (HUGE_FIXED_COUNT + count + 1) + HUGE_FIXED_COUNT * HUGE_FIXED_SIZE
    left = 0xFFFFFF - below_limit - fixed_end
    sizes = [left // count] * count
    sizes[-1] += left - sum(sizes)
    assert all(0 <= size <= 0xFFFF for size in sizes)
    return sizes


# repack: the directory, then one change (see repack.cpp).
def repack_seeds():
    def seed(name, sizes, index, length, kind=0, raw=False, data=b"", **layout):
        write("repack", name, directory(sizes, **layout) + change(index, length, kind, raw) + data)

    seed("growth-into-next-archive", [16, 16, 32], 1, 0x21, slack=0x40, flags=[0, 3, 0], data=b"\x21\x00")
    seed("growth-past-several-archives", [16, 8, 8, 8, 8], 0, 0x300, kind=1, slack=0x400)
    seed("shrinking", [40, 200, 30, 31], 1, 10, raw=True, slack=16, flags=[0, 0, 0, 1])
    seed("same-size-unused-bits", [20, 20, 20, 20], 2, 0, kind=3, flags=[0xFC, 0x81, 0x7E, 0x03], end_bits=0xAB)
    seed("last-archive", [12, 14, 16], 2, 5, slack=8)
    seed("one-byte-raw", [6, 6], 0, 1, raw=True, data=b"\x5A")
    seed("empty-data", [10, 10, 10], 1, 0)
    seed("empty-last-archive-at-image-end", [10, 10], 1, 0)
    seed("largest-data", [0x8000], 0, 4, kind=2, slack=0x7FFF)
    seed("data-too-long", [0x8000], 0, 5, kind=2, slack=0x7FFF)
    seed("past-image-end", [10, 10], 0, 200, slack=10)
    seed("descending-offsets", [16, 16, 16], 0, 8, moved=(2, 0xFFFFE0), slack=32)
    seed("end-word-beyond-image", [16, 16, 16], 1, 8, slack=-4)
    seed("index-past-table", [16, 16], 3, 8, slack=32)
    seed("no-archives", [], 0, 8, slack=32)

    # Three tail archives ending 50 bytes below the 24-bit offset limit; the
    # last grows by 100 (refused) or by 40 (accepted). With 50 bytes of slack
    # the image ends at the limit, and both limits are passed by the same 50.
    tail = huge_tail(3, 50)
    for name, delta, slack in (("past-offset-limit", 100, 256), ("just-below-offset-limit", 40, 256),
                               ("image-end-at-offset-limit", 100, 50)):
        seed(name, tail, 2, delta, kind=3, slack=slack, huge=True)


# pack: the directory, the number of changes, the changes, their data (see pack.cpp).
def pack_seeds():
    def seed(name, sizes, changes, data=b"", **layout):
        out = directory(sizes, **layout) + bytes([len(changes)])
        for c in changes:
            out += change(*c)
        write("pack", name, out + data)

    mixed = [32, 16, 10, 6, 4, 16, 14, 48]
    mixed_flags = [2, 0, 1, 0, 2, 0, 3, 0x81]
    seed("growth-and-shrinkage", mixed, [(1, 0x30), (2, 1, 0, True), (6, 0x40, 0, True), (7, 2)],
         slack=0x20, flags=mixed_flags, end_bits=0xA5)
    seed("every-archive-changed", mixed, [(k, 3 * k + 1, 0, k % 2 == 0) for k in range(8)], slack=0x40,
         flags=mixed_flags)
    seed("neighbours-and-empty", mixed, [(2, 0x21), (3, 0), (4, 7, 0, True)], slack=0x80)
    seed("given-in-descending-order", mixed, [(7, 0x21, 0, True), (4, 0x60), (1, 0)], slack=0x100)
    seed("same-stored-sizes", mixed, [(0, 0, 3), (2, -1, 3, True), (5, 0, 3)], flags=mixed_flags)
    # The first step alone would pass the image end; the second makes room.
    seed("intermediate-step-would-overflow", [16, 16, 32], [(0, 32), (2, 16, 0, True)])
    seed("largest-data", [16, 0x8000, 16], [(1, 4, 2), (2, 1, 0, True)], slack=0x7FFF)
    seed("every-data-too-long", [16, 16, 16], [(0, 5, 2), (1, 4), (2, 7, 2)], slack=0x7FFF)
    seed("past-table-and-repeated", [16, 16], [(1, 4), (3, 4), (1, 6), (1, 8)], slack=32)
    seed("growths-past-image-end", [16, 16, 16], [(0, 18), (2, 19)])
    seed("not-contiguous", [16, 16, 16], [(0, 8), (1, 0)], moved=(2, 0xFFFFE0), slack=32)
    seed("no-changes", [16, 16], [], slack=8)
    tail = huge_tail(4, 50)
    seed("huge-past-offset-limit", tail, [(1, 60, 3), (3, 50, 3, True)], slack=256, huge=True)
    seed("huge-just-below-offset-limit", tail, [(0, -10, 3), (1, 40, 3), (3, 0, 3)], slack=256, huge=True)


# folderpack: the directory, the files, their data (see folderpack.cpp).
COPY, EDIT, SET_LAST, RESIZE, LENGTH_BYTE, LENGTH_WORD, NEAR_LIMIT, NOT_READ = range(8)


def pack_file(index, how, d=False, field=0, value=0, too_long=False, again=False, second_only=False):
    kind = (how << 1) | (1 if d else 0) | (0x10 if too_long else 0) | (0x20 if again else 0) | (0x40 if second_only else 0)
    out = bytearray([index, kind])
    if how in (EDIT, LENGTH_WORD):
        out += u16(field)
    if how not in (COPY, LENGTH_WORD):
        out.append(value & 0xFF)
    return out


def fnv1a(data):
    value = 0xCBF29CE484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


def folderpack_seeds():
    # The target takes the smallest encoding and long decompressed files on a
    # sample of the inputs, by their hash: such a seed gets two more bytes of
    # data that put it in the sample.
    def in_sample(data, smallest, long_d):
        value = fnv1a(data)
        return (not smallest or (value >> 32) % 8 == 0) and (not long_d or value % 64 == 0)

    def seed(name, sizes, files, data=b"", smallest=False, long_d=False, **layout):
        out = directory(sizes, **layout) + bytes([len(files) | (0x80 if smallest else 0)])
        for f in files:
            out += pack_file(*f[:2], **(f[2] if len(f) > 2 else {}))
        out += data
        if smallest or long_d:
            out = next(out + u16(salt) for salt in range(0x10000) if in_sample(out + u16(salt), smallest, long_d))
        write("folderpack", name, out)

    sizes = [32, 16, 10, 6, 4, 16, 14, 48, 20, 8]
    flags = [0, 1, 2, 3, 0, 1, 0, 0x81, 2, 1]
    every = [(k, COPY, {"d": d}) for k in range(len(sizes)) for d in (False, True)]
    seed("every-file-a-copy", sizes, every, slack=0x40, flags=flags, end_bits=0x5A)
    seed("edits-of-both-kinds", sizes,
         [(0, EDIT, {"d": True, "field": 3, "value": 0x10}), (2, EDIT, {"field": 1, "value": 0x41}),
          (5, RESIZE, {"d": True, "value": 12}), (7, RESIZE, {"value": -6}), (9, LENGTH_BYTE, {"value": 5})],
         slack=0x800, flags=flags)
    seed("pad-bytes-edited-in-place", sizes,
         [(1, SET_LAST, {"value": 0x77}), (3, SET_LAST, {"value": 0}), (5, SET_LAST, {"value": 1}),
          (9, EDIT, {"field": 2, "value": 0x20})], flags=flags)
    seed("longer-file-moves-the-rest", sizes, [(0, RESIZE, {"value": 100}), (0, COPY, {"d": True})],
         slack=0x100, flags=flags)
    seed("conflict", sizes, [(4, EDIT, {"field": 0, "value": 1}), (4, EDIT, {"d": True, "field": 0, "value": 1}),
                             (6, LENGTH_BYTE, {"value": 9})], slack=0x40, flags=flags)
    seed("too-long-for-an-archive", sizes, [(3, NEAR_LIMIT, {"value": 0}), (8, NEAR_LIMIT, {"value": 3})],
         slack=0x7FFF, flags=flags)
    seed("stream-too-long", [40, 40], [(0, NEAR_LIMIT, {"d": True, "value": 0}), (1, NEAR_LIMIT, {"d": True})],
         long_d=True, slack=0x40)
    seed("files-not-read", sizes,
         [(2, NOT_READ, {"d": True, "value": 9, "too_long": True}), (2, NOT_READ), (7, LENGTH_WORD, {"field": 300}),
          (10, EDIT, {"value": 3})], slack=0x200, flags=flags)
    seed("past-image-end", sizes, [(1, RESIZE, {"value": 40}), (6, RESIZE, {"value": -8})], slack=20, flags=flags)
    seed("not-contiguous", sizes, [(0, EDIT, {"value": 2})], moved=(3, 0xFFFFF0), slack=0x40)
    seed("smallest-stream", sizes, [(k, RESIZE, {"d": True, "value": 30}) for k in range(10)],
         data=b"abcabcabcabc" * 8, smallest=True, slack=0x400, flags=flags)
    seed("no-archives", [], [(0, LENGTH_BYTE, {"value": 4})], slack=8)
    seed("no-files", sizes, [], flags=flags)
    # Packed a second time: files edited in both packs, edited only for the
    # second, left as the first pack put them back; raw archives' unpacked
    # copies edited for the second.
    seed("packed-again", sizes,
         [(0, RESIZE, {"d": True, "value": 20}), (1, EDIT, {"field": 1, "value": 0x41, "again": True}),
          (4, EDIT, {"d": True, "field": 2, "value": 0x10, "second_only": True}),
          (6, LENGTH_BYTE, {"value": 7, "again": True}), (7, RESIZE, {"d": True, "value": -3})],
         slack=0x400, flags=flags)
    seed("raw-copies-edited-again", sizes,
         [(k, EDIT, {"d": True, "field": 0, "value": 0x21, "second_only": True}) for k in range(1, 10)] +
         [(0, RESIZE, {"value": 6})],
         slack=0x400, flags=[2] * len(sizes))


def bps_number(value):
    out = bytearray()
    while True:
        low = value & 0x7F
        value >>= 7
        if value == 0:
            out.append(0x80 | low)
            return bytes(out)
        out.append(low)
        value -= 1


def bps_patch(source, target, actions, metadata=b""):
    """A BPS patch from ('sr', n), ('tr', bytes), ('sc', n, offset) and
    ('tc', n, offset) actions, offsets relative and signed, sealed with the
    CRCs of source, target and itself."""
    out = bytearray(b"BPS1") + bps_number(len(source)) + bps_number(len(target))
    out += bps_number(len(metadata)) + metadata
    kinds = {"sr": 0, "tr": 1, "sc": 2, "tc": 3}
    for action in actions:
        kind = action[0]
        length = len(action[1]) if kind == "tr" else action[1]
        out += bps_number((length - 1) << 2 | kinds[kind])
        if kind == "tr":
            out += action[1]
        elif kind in ("sc", "tc"):
            offset = action[2]
            out += bps_number(abs(offset) << 1 | (1 if offset < 0 else 0))
    out += struct.pack("<II", zlib.crc32(source), zlib.crc32(target))
    out += struct.pack("<I", zlib.crc32(out))
    return bytes(out)


def ips_patch(records):
    """An IPS patch from (offset, bytes) and (offset, count, byte) records."""
    out = bytearray(b"PATCH")
    for record in records:
        out += struct.pack(">I", record[0])[1:]
        if len(record) == 2:
            out += struct.pack(">H", len(record[1])) + record[1]
        else:
            out += struct.pack(">HH", 0, record[1]) + bytes([record[2]])
    return bytes(out + b"EOF")


# patchapply: flags byte, source length (u16), source, patch.
def patchapply_seeds():
    def seed(name, source, patch, flags=0):
        write("patchapply", name, bytes([flags]) + u16(len(source)) + source + patch)

    source = b"ABCDEFGH"
    seed("every-bps-action", source, bps_patch(source, b"ABxyDEFGzzzzzCD", [
        ("sr", 2), ("tr", b"xy"), ("sc", 4, 3), ("tr", b"z"), ("tc", 4, 8), ("sc", 2, -5)], b"meta"))
    seed("bps-unchanged", source, bps_patch(source, source, [("sr", 8)]))
    seed("bps-empty", b"", bps_patch(b"", b"", []))
    seed("bps-longer-target", source, bps_patch(source, source + b"\x00" * 40, [
        ("sr", 8), ("tr", b"\x00"), ("tc", 39, 8)]))
    seed("bps-source-crc-wrong", source, bps_patch(b"ABCDEFGX", source, [("sr", 8)]))
    seed("bps-crcs-set-by-flags", source, bps_patch(b"ABCDEFGX", source, [("sc", 8, 0)]), flags=3)
    seed("bps-copy-before-source", source, bps_patch(source, b"A", [("sc", 1, -1)]), flags=3)
    seed("bps-target-copy-ahead", source, bps_patch(source, b"AAA", [("sr", 1), ("tc", 2, 1)]), flags=3)
    seed("bps-cut", source, bps_patch(source, source, [("sr", 8)])[:-5])
    text = bytes(range(64)) * 4
    seed("ips-records-and-run", text, ips_patch([(2, b"xy"), (10, 20, 0x55), (300, b"past the end")]))
    seed("ips-unchanged", text, ips_patch([]))
    seed("ips-trailing-byte", text, ips_patch([(0, b"a")]) + b"\x00")
    seed("ips-eof-offset", text, ips_patch([(0x454F45, b"ab")]))
    seed("ips-cut-record", text, ips_patch([(4, b"abcdef")])[:-6])


# patchcreate: source length (u16), filler seed, edit count, edits (see
# patchcreate.cpp).
def patchcreate_seeds():
    def seed(name, length, edits, fill=1):
        out = bytearray(u16(length)) + bytes([fill, len(edits)])
        for kind, *fields in edits:
            out.append(kind)
            for number, field in enumerate(fields):
                byte_field = kind in (0, 3) and number == len(fields) - 1
                out += bytes([field]) if byte_field else u16(field)
        write("patchcreate", name, out)

    seed("unchanged", 5000, [])
    seed("empty", 0, [])
    seed("empty-source-insert", 0, [(1, 0, 300)])
    seed("archive-grows", 12000, [(5, 4000, 1500, 2000)])
    seed("archive-shrinks", 12000, [(5, 4000, 2000, 1500)])
    seed("three-archives", 12000, [(5, 2000, 1000, 1100), (5, 5000, 1000, 900), (5, 9000, 500, 1000)])
    seed("insert-and-delete", 10000, [(1, 100, 3), (2, 8000, 3)])
    seed("overwrite", 10000, [(0, 7000, 200)])
    seed("run", 10000, [(3, 4000, 3000, 0)])
    seed("repeat", 10000, [(4, 1000, 6000, 800)])
    seed("shorter-target", 10000, [(2, 10, 5000)])
    seed("mixed", 12000, [(0, 10, 50), (1, 3000, 700), (3, 9000, 100, 0xFF), (4, 3000, 8000, 700),
                          (5, 6000, 1000, 1300), (2, 100, 10)])


# texttable: a table file, a NUL byte, a text.
def texttable_seeds():
    table = b"\xef\xbb\xbf80=a\r\n81=b\n8081=ab\n82=th\n83=t\n84=h\n90=<hero>\nD2==\n/00=<end>\n*01\nC3=\xc3\xa9\n"
    write("texttable", "every-kind", table + b"\0" + b"abthe<hero>=<end>\n\n\xc3\xa9<$7F>")
    write("texttable", "long-match", b"80=a\n8081=aa\n808182=aaa\n\0aaaaaaa")
    write("texttable", "cannot-encode", b"80=ab\n\0abc")
    write("texttable", "duplicate", b"80=a\n80=b\n\0a")
    write("texttable", "bad-line", b"8=a\n\0a")


if __name__ == "__main__":
    texttable_seeds()
    decode_seeds()
    directory_seeds()
    compress_seeds()
    repack_seeds()
    pack_seeds()
    folderpack_seeds()
    patchapply_seeds()
    patchcreate_seeds()
    smallest_seeds()

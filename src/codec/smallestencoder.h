// The smallest stream: of all the streams that TCompressor::Decompress turns
// back into the data, one with the fewest bytes. Compress is greedy (the
// longest match at every step) and stays the encoder of record; this one
// parses optimally, for when every byte counts.
//
// Format contract (the format itself is described in ucompressor.h):
//   - The size word, then flag bytes and items exactly as Decompress reads
//     them. A literal costs 9 bits (its flag bit and its byte), a reference
//     17; a stream of b bits of items has 2 + ceil(b / 8) bytes, and no
//     other stream of the data has fewer.
//   - A reference copies 3 to 18 bytes from any slot whose bytes match: the
//     cleared window's zero bytes and the bytes the reference itself writes
//     count as Decompress produces them. No reference runs past the end of
//     the data, so decoding produces exactly the data and no overrun.
//   - The flag bits after the last item are 0 (Decompress stops at the
//     unpacked size and never reads them), and no flag byte is left empty.
//   - Empty data gives the size word 00 00 alone.
//   - Never longer than the stream Compress makes of the same data. It may
//     be longer than MaxStreamLength, which no archive can hold; the whole
//     stream is returned all the same, so the caller can say by how much it
//     misses. Among parses of the smallest size the one chosen is fixed, but
//     no particular one is promised.
//
// Its working storage (about 790 KiB) is static like the ring window, so
// only one codec call may run at a time, as for TCompressor.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The smallest stream of Data, at most MaxUnpackedSize bytes (longer data
// throws std::length_error).
std::vector<uint8_t> CompressSmallest(std::span<const uint8_t> Data);

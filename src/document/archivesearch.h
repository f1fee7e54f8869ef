// Searching the archives of an image: in the bytes extraction writes for
// each, its unpacked bytes when it looks compressed and its stream lies
// whole in the image, its stored bytes otherwise (or when asked for them).
// `find`, `text` and the window's Find in Archives all read these bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/bytepattern.h"
#include "rom/romimage.h"
#include "system/progress.h"

// The bytes a search reads of archive Index (below the table's size);
// Stored asks for the stored bytes, pad byte included, whatever it holds.
struct TSearchedBytes {
  std::vector<uint8_t> Bytes;
  bool Stored = false;  // the stored bytes, not the unpacked ones
};
TSearchedBytes SearchedBytes(const TRomImage& Rom, uint16_t Index, bool Stored);

// How many bytes from a hit on show beside it.
inline constexpr std::size_t HitContextLength = 16;

struct TArchiveHit {
  uint16_t Archive = 0;
  std::size_t Offset = 0;        // in the bytes searched
  bool Stored = false;           // those bytes are the stored ones
  uint8_t Base = 0;              // a relative search: the code of the pattern's base letter
  std::vector<uint8_t> Context;  // up to HitContextLength bytes from the hit on
};

struct TSearchOutcome {
  std::vector<TArchiveHit> Hits;  // by archive, then offset
  bool Cancelled = false;         // stopped on request: Hits holds those found so far
};

// Every hit of Pattern in every archive of Rom. Progress counts the archives
// and is asked before each one.
TSearchOutcome FindInArchives(const TRomImage& Rom, const TBytePattern& Pattern, bool Stored,
                              IProgress& Progress = NoProgress());

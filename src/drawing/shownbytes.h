// The bytes a view of an archive shows: what Extract & Decompress would write
// as its unpacked copy when the archive looks compressed and its stream
// decodes, the stored bytes otherwise (or when asked for them).
#pragma once

#include <cstdint>
#include <vector>

#include "rom/romimage.h"

struct TShownBytes {
  std::vector<uint8_t> Bytes;
  bool Unpacked = false;  // the bytes its stream unpacks to; otherwise the stored bytes
};

// Archive Index (below the table's size) as a view shows it. Stored asks for
// the stored bytes whatever the archive holds.
TShownBytes ShowArchive(const TRomImage& Rom, uint16_t Index, bool Stored);
// Only the bytes.
std::vector<uint8_t> ShownBytes(const TRomImage& Rom, uint16_t Index, bool Stored);

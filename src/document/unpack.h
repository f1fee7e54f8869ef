// Unpacking an archive the way extraction does: whether it looks like a
// compressed stream, and the bytes that stream unpacks to.
#pragma once

#include <cstdint>
#include <vector>

#include "rom/romimage.h"

// An archive looks compressed when its first word, the unpacked size that
// opens a stream, is neither 0 nor implausibly large. 0x7000 is the largest
// unpacked size the game's streams are known to have, so a word of that or
// more is taken for data that is not a stream.
inline constexpr uint16_t QualifyingSizeLimit = 0x7000;

bool LooksCompressed(const TArchiveRecord& Record);

struct TUnpackedArchive {
  bool Qualifies = false;      // the record looks compressed: a decompressed file belongs beside it
  bool CutShort = false;       // the stream runs off the end of the image: Bytes is not whole
  std::vector<uint8_t> Bytes;  // the unpacked bytes; empty when it does not qualify or is cut short
};

// Unpacks archive Index (below the table's size). Qualification follows the
// record; the stream itself is decoded into room for the size its own first
// word declares in the image now, which may differ from a stale FirstWord.
TUnpackedArchive UnpackArchive(const TRomImage& Rom, uint16_t Index);

// Whether extraction writes a decompressed file for archive Index (below the
// table's size): it looks compressed and its stream lies whole in the image.
bool HasDecompressedFile(const TRomImage& Rom, uint16_t Index);

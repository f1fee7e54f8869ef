#include "drawing/shownbytes.h"

#include "document/archivesearch.h"

std::vector<uint8_t> ShownBytes(const TRomImage& Rom, uint16_t Index, bool Stored) {
  return SearchedBytes(Rom, Index, Stored).Bytes;
}

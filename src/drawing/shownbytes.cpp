/*
 * Turns the document's search result into view bytes; Unpacked follows what the search reports,
 * not the Stored argument passed in.
 */
#include "drawing/shownbytes.h"

#include "document/archivesearch.h"

TShownBytes ShowArchive(const TRomImage& Rom, uint16_t Index, bool Stored) {
  TSearchedBytes searched = SearchedBytes(Rom, Index, Stored);
  return {std::move(searched.Bytes), !searched.Stored};
}

std::vector<uint8_t> ShownBytes(const TRomImage& Rom, uint16_t Index, bool Stored) {
  return ShowArchive(Rom, Index, Stored).Bytes;
}

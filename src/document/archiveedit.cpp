/*
 * Lays new bytes over what a search reads of an archive and readies the result to be put back. The
 * functions all ask SearchedBytes with Stored false, so they agree on whether an archive is
 * handled by its unpacked or its stored bytes.
 */
#include "document/archiveedit.h"

#include <algorithm>

#include "document/archivesearch.h"

std::optional<std::vector<uint8_t>> OverwrittenBytes(const TRomImage& Rom, uint16_t Index, uint64_t Offset,
                                                     std::span<const uint8_t> Data) {
  std::vector<uint8_t> bytes = SearchedBytes(Rom, Index, false).Bytes;
  // Compared at 64 bits before the narrowing below. Equality passes: with 16 bytes, offset 16
  // appends and 17 gives nothing.
  if (Offset > bytes.size()) return std::nullopt;
  const auto start = static_cast<std::size_t>(Offset);
  if (start + Data.size() > bytes.size()) bytes.resize(start + Data.size());
  std::copy(Data.begin(), Data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
  return bytes;
}

std::vector<uint8_t> DataToPutBack(const TRomImage& Rom, uint16_t Index, std::vector<uint8_t> Bytes) {
  // Unpacked bytes have no pad byte.
  if (!SearchedBytes(Rom, Index, false).Stored) return Bytes;
  return DataOfStoredForm(Rom, Index, std::move(Bytes));
}

TEncoding KeptEncoding(const TRomImage& Rom, uint16_t Index) {
  return SearchedBytes(Rom, Index, false).Stored ? TEncoding::Raw : TEncoding::Greedy;
}

bool ShowsBytes(const TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Bytes) {
  const std::vector<uint8_t> shown = SearchedBytes(Rom, Index, false).Bytes;
  return std::equal(shown.begin(), shown.end(), Bytes.begin(), Bytes.end());
}

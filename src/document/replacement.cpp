/*
 * Reads a replacement file within the size limit and puts its data into the image as a change set
 * holding a single planned change.
 */
#include "document/replacement.h"

#include "codec/ucompressor.h"
#include "system/filestore.h"

bool TReplacementFile::TooLong() const { return Length > static_cast<int64_t>(MaxUnpackedSize); }

int64_t TReplacementFile::Excess() const { return Length - static_cast<int64_t>(MaxUnpackedSize); }

TReplacementFile ReadReplacementFile(const QString& Path) {
  TReplacementFile file;
  // An empty file leaves Bytes empty as well, so TooLong, which goes by Length, tells the two
  // apart.
  if (std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(Path, MaxUnpackedSize, file.Length))
    file.Bytes = std::move(*bytes);
  return file;
}

TChangeOutcome ReplaceArchiveData(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Data, TEncoding Encoding) {
  const bool raw = Encoding == TEncoding::Raw;
  TPlannedChange change = PlannedChange(Rom, Index, EncodeArchiveData(Data, Encoding), raw,
                                        raw ? TPackSource::ArchiveFile : TPackSource::DecompressedFile, {});
  // For a compressed stream the plan also carries the data as it was before encoding.
  if (!raw) change.Unpacked.assign(Data.begin(), Data.end());
  TChangeSet set;
  set.Add(std::move(change));
  return std::move(set).Apply(Rom, Encoding);
}

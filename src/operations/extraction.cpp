/*
 * Writes archives to files, each as its stored bytes plus an unpacked copy when one can be made.
 * Single and bulk extraction share ExtractInto, which adds files to the caller's batch and leaves
 * the sync to the caller. Each result records the paths written and what was cut short.
 */
#include "operations/extraction.h"

#include "operations/filenaming.h"
#include "operations/filestore.h"
#include "operations/unpack.h"

namespace {

TExtractedArchive ExtractInto(TWriteBatch& Files, const TRomImage& Rom, uint16_t Index, const QString& FileName) {
  TExtractedArchive result;
  result.Index = Index;
  result.ArchivePath = FileName;
  result.StoredCutShort = Rom.StoredBytesCutShort(Index);
  // Written before unpacking is tried, so the stored bytes are kept whatever the stream turns out
  // to be.
  Files.WriteWholeFile(FileName, Rom.StoredBytes(Index));

  const TUnpackedArchive unpacked = UnpackArchive(Rom, Index);
  // DecompressedPath stays empty on both early returns; StreamCutShort tells a broken stream from
  // data that does not qualify.
  if (!unpacked.Qualifies) return result;
  if (unpacked.CutShort) {
    result.StreamCutShort = true;
    return result;
  }
  result.DecompressedPath = DecompressedFileName(FileName);
  Files.WriteWholeFile(result.DecompressedPath, unpacked.Bytes);
  return result;
}

}  // namespace

TExtractedArchive ExtractArchive(const TRomImage& Rom, uint16_t Index, const QString& FileName) {
  TWriteBatch files;
  TExtractedArchive result = ExtractInto(files, Rom, Index, FileName);
  files.Sync();
  return result;
}

QString ExtractionPath(const QString& Folder, const QString& RomFileName, uint16_t Index) {
  const QString name = NamePart(ArchiveFileName(RomFileName, Index));
  // "roms/game.smc", archive 7 and folder "out" give "out/game.0007.smc". An empty folder skips
  // the delimiter, which would otherwise make the path start at the root.
  return Folder.isEmpty() ? name : WithTrailingDelimiter(Folder) + name;
}

std::vector<TExtractedArchive> ExtractArchives(const TRomImage& Rom, const QString& RomFileName,
                                               const QString& Folder, std::span<const uint16_t> Indexes) {
  // Thousands of files: they reach the disk together, with one sync.
  TWriteBatch files;
  std::vector<TExtractedArchive> extracted;
  extracted.reserve(Indexes.size());
  // Results match Indexes by position. A repeated index is extracted again, to the same path.
  for (const uint16_t index : Indexes)
    extracted.push_back(ExtractInto(files, Rom, index, ExtractionPath(Folder, RomFileName, index)));
  files.Sync();
  return extracted;
}

std::vector<uint16_t> AllArchives(const TRomImage& Rom) {
  std::vector<uint16_t> indexes(Rom.Archives().size());
  // Archive numbers are 16 bits wide, so they stay distinct only for a table of at most 65536
  // entries.
  for (std::size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<uint16_t>(i);
  return indexes;
}

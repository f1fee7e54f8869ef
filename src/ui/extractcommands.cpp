// Extract & Decompress and Extract & Decompress All: an archive's stored
// bytes go to a file as they lie in the image and, when its first word marks
// it as a compressed stream, the unpacked bytes go to a second file beside it.
#include <QStringList>
#include <vector>

#include "operations/filenaming.h"
#include "operations/filestore.h"
#include "codec/ucompressor.h"
#include "ui/umain.h"

namespace {

// An archive looks compressed when its first word, the unpacked size that
// opens a stream, is neither 0 nor implausibly large.
constexpr uint16_t QualifyingSizeLimit = 0x7000;

bool LooksCompressed(const TArchiveRecord& Record) {
  return Record.FirstWord != 0 && Record.FirstWord < QualifyingSizeLimit;
}

QString RowNumber(uint16_t Index) { return QString::asprintf("%.3d", Index); }

}  // namespace

int TfrmMain::ExtractArchive(uint16_t Index, const QString& FileName, TWriteBatch& Files, bool& CutShort) {
  const TArchiveRecord record = FRom.Archives()[Index];

  // A directory that points past the image gets what the image holds.
  CutShort = FRom.StoredBytesCutShort(Index);
  Files.WriteWholeFile(FileName, FRom.StoredBytes(Index));
  if (!LooksCompressed(record)) return 0;

  const QString decompressedName = DecompressedFileName(FileName);
  std::vector<uint8_t> unpacked(record.FirstWord + DecodeOverrun);
  const std::span<const uint8_t> stream = FRom.BytesFrom(Index);
  TCompressor compressor;
  int32_t consumed = 0;
  const uint16_t size =
      compressor.Decompress(stream.data(), stream.size(), unpacked.data(), unpacked.size(), consumed);
  if (compressor.Status() != TCodecStatus::Ok) {
    // The stream runs off the end of the image: there is nothing whole to write.
    CutShort = true;
    return 0;
  }
  Files.WriteWholeFile(decompressedName, {unpacked.data(), size});
  return 1;
}

void TfrmMain::miExtractDecompressClick() {
  const int selected = SelectedArchive();
  if (selected < 0) return;
  const auto index = static_cast<uint16_t>(selected);

  FSaveFileName = NamePart(ArchiveFileName(FRomFileName, index));
  if (!FDialogs.ExecuteSave(FSaveFileName)) return;
  const QString path = FSaveFileName;

  bool cutShort = false;
  TWriteBatch files;
  const int result = ExtractArchive(index, path, files, cutShort);
  files.Sync();
  QString text = QString::asprintf("Extracted file was save as: \"%s\".", qUtf8Printable(NamePart(path)));
  if (result == 1) {
    text = QString::asprintf("%s%sDecompressed file was save as: \"%s\".", qUtf8Printable(text), "\r\n",
                             qUtf8Printable(NamePart(DecompressedFileName(path))));
  }
  if (cutShort) {
    text += QStringLiteral("\r\nArchive %1 runs past the end of the ROM image: what lies inside the "
                           "image was extracted, and no decompressed file was written for a stream "
                           "that runs past it.")
                .arg(RowNumber(index));
  }
  Report(text, cutShort ? TMessageIcon::Warning : TMessageIcon::Information);
}

void TfrmMain::miExtractDecompressAllClick() {
  FSaveDirName = FolderPart(FRomFileName);
  if (!FDialogs.ExecuteSelectDir(FSaveDirName)) return;
  const QString folder = WithTrailingDelimiter(FSaveDirName);

  QStringList cutShortArchives;
  TWriteBatch files;
  const int count = FArchiveList.rowCount();
  for (int i = 0; i < count; ++i) {
    const auto index = static_cast<uint16_t>(i);
    bool cutShort = false;
    ExtractArchive(index, folder + NamePart(ArchiveFileName(FRomFileName, index)), files, cutShort);
    if (cutShort) cutShortArchives << RowNumber(index);
  }
  files.Sync();

  QString text = QStringLiteral("All files were extracted successfully!");
  if (!cutShortArchives.isEmpty()) {
    text += QStringLiteral("\r\nThese archives run past the end of the ROM image and were cut short: %1.")
                .arg(cutShortArchives.join(QStringLiteral(", ")));
  }
  Report(text, cutShortArchives.isEmpty() ? TMessageIcon::Information : TMessageIcon::Warning);
}

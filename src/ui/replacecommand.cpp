// Compress & Replace: a file from disk takes the place of the selected
// archive inside the image in memory, compressed or stored as it is at the
// user's answer. Close ROM writes the changed image out.
#include <vector>

#include "rom/archiverepack.h"
#include "operations/filenaming.h"
#include "operations/filestore.h"
#include "codec/ucompressor.h"
#include "ui/umain.h"

namespace {

const QString RefusalCaption = QStringLiteral("Warning");
const QString NothingChanged = QStringLiteral(" Nothing was changed.");

QString RefusalText(const TReplaceCheck& Check, std::size_t DataLength) {
  switch (Check.Refusal) {
    case TReplaceRefusal::DataTooLong:
      return QStringLiteral("%1 bytes do not fit in an archive: it holds at most %2 bytes, %3 bytes fewer.")
          .arg(QString::number(DataLength), QString::number(MaxArchiveDataLength), QString::number(Check.Excess));
    case TReplaceRefusal::NotContiguous:
      return QStringLiteral("The archives of this ROM image do not follow one another as its directory "
                            "says, so they cannot be moved.");
    case TReplaceRefusal::PastImageEnd:
      return QStringLiteral("The archives would end %1 bytes beyond the end of the ROM image.")
          .arg(QString::number(Check.Excess));
    case TReplaceRefusal::PastOffsetRange:
      return QStringLiteral("The archives would end %1 bytes beyond the last offset the directory can hold.")
          .arg(QString::number(Check.Excess));
    case TReplaceRefusal::None: break;
  }
  return {};
}

}  // namespace

bool TfrmMain::Refuse(const QString& Text) {
  FDialogs.ShowMessage(Text + NothingChanged, RefusalCaption, TMessageIcon::Warning, TMessageButtons::Ok);
  return false;
}

bool TfrmMain::ReplaceArchive(uint16_t Index, const QString& FileName) {
  int64_t fileLength = 0;
  std::optional<std::vector<uint8_t>> fileBytes = ReadWholeFile(FileName, MaxUnpackedSize, fileLength);
  if (!fileBytes) {
    return Refuse(QStringLiteral("The file \"%1\" is %2 bytes long; at most %3 bytes can be inserted, %4 bytes fewer.")
                      .arg(NamePart(FileName), QString::number(fileLength), QString::number(MaxUnpackedSize),
                           QString::number(fileLength - static_cast<int64_t>(MaxUnpackedSize))));
  }

  const bool compress =
      FDialogs.ShowMessage(QStringLiteral("Do you want to compress this file before insertion?"),
                           QString::fromLatin1(InformationCaption), TMessageIcon::Question,
                           TMessageButtons::YesNo) == TMessageAnswer::Yes;

  std::vector<uint8_t> stream;
  const uint8_t* newData = fileBytes->data();
  std::size_t dataLength = fileBytes->size();
  if (compress) {
    stream.resize(WorstCaseStreamLength(fileBytes->size()));
    TCompressor compressor;
    dataLength = compressor.Compress(fileBytes->data(), stream.data(), static_cast<uint16_t>(fileBytes->size()),
                                     stream.size());
    if (compressor.Status() != TCodecStatus::Ok) {
      return Refuse(QStringLiteral("The compressed stream of \"%1\" would be longer than %2 bytes.")
                        .arg(NamePart(FileName), QString::number(MaxStreamLength)));
    }
    newData = stream.data();
  }

  const TReplaceCheck check = CheckReplacement(FRom, Index, dataLength);
  if (!check.Fits()) return Refuse(RefusalText(check, dataLength));

  ApplyRecordRule(FRom, Index, dataLength, !compress);
  RebuildArchives(FRom, Index, newData);
  FRomModified = true;
  return true;
}

void TfrmMain::miCompressReplaceClick() {
  const int selected = SelectedArchive();
  if (selected < 0) return;
  const auto index = static_cast<uint16_t>(selected);

  FOpenFileName = NamePart(DefaultDecompressedFileName(FRomFileName, index));
  if (!FDialogs.ExecuteOpen(FOpenFileName)) return;
  if (!ReplaceArchive(index, FOpenFileName)) return;

  Report(QStringLiteral("Data was successfully compressed and inserted!"));
  FArchiveList.Repaint();
}

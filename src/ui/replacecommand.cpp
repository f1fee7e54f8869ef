// Compress & Replace: a file from disk takes the place of the selected
// archive inside the image in memory, compressed or stored as it is at the
// user's answer. Close ROM writes the changed image out.
#include "codec/ucompressor.h"
#include "system/filenaming.h"
#include "document/replacement.h"
#include "ui/busycursor.h"
#include "ui/messages.h"
#include "ui/refusalwording.h"
#include "ui/umain.h"

bool TfrmMain::PutFileInPlace(uint16_t Index, const QString& FileName) {
  const TReplacementFile file = ReadReplacementFile(FileName);
  if (file.TooLong()) {
    return Refuse(FDialogs, QStringLiteral("The file \"%1\" is %2 bytes long; at most %3 bytes can be inserted, %4 bytes fewer.")
                      .arg(NamePart(FileName), QString::number(file.Length), QString::number(MaxUnpackedSize),
                           QString::number(file.Excess())));
  }

  const bool compress =
      FDialogs.ShowMessage(QStringLiteral("Do you want to compress this file before insertion?"),
                           InformationCaption, TMessageIcon::Question,
                           TMessageButtons::YesNo) == TMessageAnswer::Yes;

  TChangeOutcome outcome = [&] {
    TBusyCursor busy;
    return FDocument.ReplaceArchive(Index, file.Bytes, compress ? TEncoding::Greedy : TEncoding::Raw);
  }();
  if (!UseSmallestIfAsked(outcome, true)) return false;
  if (outcome.Done()) return true;
  return Refuse(FDialogs, ReplacementRefusalText(outcome, FileName));
}

bool TfrmMain::UseSmallestIfAsked(TChangeOutcome& Outcome, bool OneFile) {
  // The greedy streams are refused for their size, but the smallest ones fit.
  if (!Outcome.SmallestFits()) return true;
  if (!Confirm(FDialogs, SmallestQuestion(Outcome, OneFile))) return false;
  TBusyCursor busy;
  Outcome = FDocument.UseSmallest(Outcome);
  return true;
}

void TfrmMain::miCompressReplaceClick() {
  const int selected = SelectedArchive();
  if (selected < 0) return;
  const auto index = static_cast<uint16_t>(selected);
  if (RefuseNotAnImage()) return;

  FOpenFileName = NamePart(DefaultDecompressedFileName(FDocument.Path(), index));
  if (!FDialogs.ExecuteOpen(FOpenFileName)) return;
  ReplaceFromFile(index, FOpenFileName);
}

void TfrmMain::ReplaceWithDroppedFile(uint16_t Index, const QString& FileName) {
  RunCommand([this, Index, FileName] {
    if (!RefuseNotAnImage()) ReplaceFromFile(Index, FileName);
  });
}

void TfrmMain::ReplaceFromFile(uint16_t Index, const QString& FileName) {
  if (!PutFileInPlace(Index, FileName)) return;

  Report(FDialogs, QStringLiteral("Data was successfully compressed and inserted!"));
  ShowImageChanged();
}

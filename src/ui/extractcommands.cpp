// Extract & Decompress and Extract & Decompress All: an archive's stored
// bytes go to a file as they lie in the image and, when its first word marks
// it as a compressed stream, the unpacked bytes go to a second file beside it.
#include <QStringList>
#include <memory>

#include "document/archivelisting.h"
#include "document/extraction.h"
#include "system/filenaming.h"
#include "ui/busycursor.h"
#include "ui/messages.h"
#include "ui/umain.h"

// The save dialog takes FSaveFileName as its starting name and hands the user's choice back
// through it; a refused dialog ends the command before anything is extracted.
void TfrmMain::miExtractDecompressClick() {
  const int selected = SelectedArchive();
  // A negative row means no selection and has to be caught before the cast, which would turn -1
  // into archive 65535.
  if (selected < 0) return;
  const auto index = static_cast<uint16_t>(selected);

  FSaveFileName = NamePart(ArchiveFileName(FDocument.Path(), index));
  if (!FDialogs.ExecuteSave(FSaveFileName)) return;
  const QString path = FSaveFileName;

  // The lambda's scope ends the busy cursor before Report opens its message, and also if the
  // extraction throws.
  const TExtractedArchive extracted = [&] {
    TBusyCursor busy;
    return ExtractArchive(FDocument.Image(), index, path);
  }();
  const bool cutShort = extracted.CutShort();
  QString text = QString::asprintf("Extracted file was save as: \"%s\".", qUtf8Printable(NamePart(path)));
  if (!extracted.DecompressedPath.isEmpty()) {
    // The text so far goes in as an argument, not as the format, so a percent sign in a file name
    // stays literal.
    text = QString::asprintf("%s%sDecompressed file was save as: \"%s\".", qUtf8Printable(text), "\r\n",
                             qUtf8Printable(NamePart(DecompressedFileName(path))));
  }
  if (cutShort) {
    text += QStringLiteral("\r\nArchive %1 runs past the end of the ROM image: what lies inside the "
                           "image was extracted, and no decompressed file was written for a stream "
                           "that runs past it.")
                .arg(ArchiveNumberText(index));
  }
  Report(FDialogs, text, cutShort ? TMessageIcon::Warning : TMessageIcon::Information);
}

// Each run starts the folder dialog at the ROM's own folder, replacing the folder chosen last
// time.
void TfrmMain::miExtractDecompressAllClick() {
  FSaveDirName = FolderPart(FDocument.Path());
  if (!FDialogs.ExecuteSelectDir(FSaveDirName)) return;
  const QString folder = WithTrailingDelimiter(FSaveDirName);

  QStringList cutShortArchives;
  // Leaving the lambda destroys the progress first and the busy cursor after it, both before
  // either report below.
  const TFolderExtractionOutcome outcome = [&] {
    TBusyCursor busy;
    const std::unique_ptr<IProgress> progress = FDialogs.StartProgress(QStringLiteral("Extracting the archives..."));
    return ExtractArchives(FDocument.Image(), FDocument.Path(), folder, AllArchives(FDocument.Image()), *progress);
  }();
  // A cancelled run reports only its counts, so archives cut short up to then are not named.
  if (outcome.Cancelled) {
    Report(FDialogs, QStringLiteral("Extraction was cancelled: %1 of %2 files were written.")
                         .arg(QString::number(outcome.FilesWritten), QString::number(outcome.FilesPlanned)));
    return;
  }
  // With archives 3 and 7 cut short, the list reads "003, 007" and the report becomes a warning.
  for (const TExtractedArchive& archive : outcome.Extracted) {
    if (archive.CutShort()) cutShortArchives << ArchiveNumberText(archive.Index);
  }

  QString text = QStringLiteral("All files were extracted successfully!");
  if (!cutShortArchives.isEmpty()) {
    text += QStringLiteral("\r\nThese archives run past the end of the ROM image and were cut short: %1.")
                .arg(cutShortArchives.join(QStringLiteral(", ")));
  }
  Report(FDialogs, text, cutShortArchives.isEmpty() ? TMessageIcon::Information : TMessageIcon::Warning);
}

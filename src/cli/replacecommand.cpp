// `replace ROM ARCHIVE FILE [--raw | --smallest] [--table T.tbl] [--offset N]
// (-o OUT | --in-place | --patch PATCH)...`: Compress & Replace followed by
// Close ROM, without the questions; with --table FILE is a script written
// back by the table, with --offset only the bytes from there change.

#include <optional>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/imageoutputs.h"
#include "cli/refusals.h"
#include "cli/romopening.h"
#include "document/archiveedit.h"
#include "document/archivelisting.h"
#include "document/archivesearch.h"
#include "document/tablefile.h"
#include "drawing/tiles.h"
#include "document/replacement.h"
#include "document/romdocument.h"


int RunReplace(const QStringList& Arguments) {
  TCommandArguments arguments(Arguments);
  TImageOutputs outputs;
  if (!ParseImageCommand(arguments, 3, outputs)) return ExitDone;
  const QString romPath = arguments.Operands()[0];
  const QString fileName = arguments.Operands()[2];
  // Every option is checked before a file is read: a misuse is a misuse
  // whatever the files hold.
  if (arguments.IsSet(QStringLiteral("raw")) && arguments.IsSet(QStringLiteral("smallest")))
    throw TUsageError(QStringLiteral("--raw and --smallest exclude each other"));
  const QStringList tables = arguments.Values(QStringLiteral("table"));
  const QStringList offsets = arguments.Values(QStringLiteral("offset"));
  if (tables.size() > 1) throw TUsageError(QStringLiteral("--table given more than once"));
  if (offsets.size() > 1) throw TUsageError(QStringLiteral("--offset given more than once"));
  std::optional<uint64_t> offset;
  if (!offsets.isEmpty()) {
    offset = ParseByteOffset(offsets[0]);
    if (!offset) throw TUsageError(QStringLiteral("--offset: \"%1\" is not a number").arg(offsets[0]));
  }
  // The table is read before the ROM: a wrong line refuses the command whatever the ROM holds.
  const std::optional<TTextTable> table = tables.isEmpty() ? std::nullopt : std::optional(ReadTableFile(tables[0]));

  // A writer in place locks ROM before it reads it, until the new file is in
  // place. Only a patch needs the image as opened once it changed.
  TRomDocument document(TUndoHistory::None,
                        outputs.Patch.isEmpty() ? TOpenedImage::GivenUpOnChange : TOpenedImage::Kept);
  OpenRom(document, romPath, arguments, TIfNotAnImage::Refuse, outputs.InPlace);
  const uint16_t index = ParseArchiveNumber(arguments.Operands()[1], document.Image(), romPath);

  TReplacementFile file;
  if (table) {
    file.Bytes = ReadScriptFile(fileName, *table);
    file.Length = static_cast<int64_t>(file.Bytes.size());
  } else {
    file = ReadReplacementFile(fileName);
  }
  if (offset && !file.TooLong()) {
    std::optional<std::vector<uint8_t>> overwritten = OverwrittenBytes(document.Image(), index, *offset, file.Bytes);
    if (!overwritten) {
      PrintProblem(QStringLiteral("archive %1 shows %2 bytes: offset %3 lies beyond them; nothing was written")
                       .arg(ArchiveNumberText(index),
                            QString::number(SearchedBytes(document.Image(), index, false).Bytes.size()),
                            QString::number(*offset)));
      return ExitFailed;
    }
    file.Bytes = std::move(*overwritten);
    file.Length = static_cast<int64_t>(file.Bytes.size());
  }
  if (file.TooLong()) {
    PrintProblem(FileTooLongText(index, fileName, file) + QStringLiteral("; nothing was written"));
    return ExitFailed;
  }
  const TEncoding encoding = arguments.IsSet(QStringLiteral("raw"))        ? TEncoding::Raw
                             : arguments.IsSet(QStringLiteral("smallest")) ? TEncoding::Smallest
                             : table                                      ? KeptEncoding(document.Image(), index)
                                                                           : TEncoding::Greedy;
  if (table || offset) {
    // Bytes written back as the archive shows them already leave it as it
    // is: a script read out and put back unchanged compresses nothing again.
    if (ShowsBytes(document.Image(), index, file.Bytes)) {
      WriteImageOutputs(document, outputs);
      return ExitDone;
    }
    file.Bytes = DataToPutBack(document.Image(), index, std::move(file.Bytes));
  }
  const TChangeOutcome outcome = document.ReplaceArchive(index, file.Bytes, encoding);
  if (!outcome.Done()) {
    PrintProblem(ReplacementRefusalText(index, fileName, outcome) + QStringLiteral("; nothing was written"));
    return ExitFailed;
  }
  WriteImageOutputs(document, outputs);
  return ExitDone;
}

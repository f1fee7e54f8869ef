// `extract ROM [ARCHIVE...] [-o DIR]`: the files Extract & Decompress All
// writes, for every archive or the ones named.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/romopening.h"
#include "document/archivelisting.h"
#include "document/extraction.h"
#include "system/filestore.h"
#include "document/romdocument.h"


namespace {

void PrintCutShortWarnings(const TExtractedArchive& Extracted) {
  if (!Extracted.CutShort()) return;
  const QString number = ArchiveNumberText(Extracted.Index);
  if (Extracted.StoredCutShort)
    PrintWarning(QStringLiteral("archive %1 runs past the end of the ROM image: \"%2\" holds only what lies inside it")
                     .arg(number, Extracted.ArchivePath));
  if (Extracted.StreamCutShort)
    PrintWarning(QStringLiteral("the stream of archive %1 runs past the end of the ROM image: no decompressed file was written")
                     .arg(number));
}

}  // namespace

int RunExtract(const QStringList& Arguments) {
  TCommandArguments arguments(Arguments);
  if (!arguments.Parse(1, -1)) return ExitDone;
  const QStringList folders = arguments.Values(QStringLiteral("output"));
  if (folders.size() > 1) throw TUsageError(QStringLiteral("-o given more than once"));
  const QString romPath = arguments.Operands()[0];
  const QString folder = folders.isEmpty() ? QString() : folders[0];
  if (folder == QLatin1String(StandardOutputName))
    throw TUsageError(QStringLiteral("-o names a folder: \"-\" (the standard output) cannot be one"));

  TRomDocument document(TUndoHistory::None);
  OpenRom(document, romPath, arguments, TIfNotAnImage::Warn);
  const TRomImage& rom = document.Image();
  std::vector<uint16_t> indexes;
  for (const QString& operand : arguments.Operands().mid(1)) {
    // 7 and 007 name one archive: it is written once.
    const uint16_t index = ParseArchiveNumber(operand, rom, romPath);
    if (std::find(indexes.begin(), indexes.end(), index) == indexes.end()) indexes.push_back(index);
  }
  if (arguments.Operands().size() == 1) indexes = AllArchives(rom);

  const bool json = arguments.IsSet(QStringLiteral("json"));
  const bool quiet = arguments.Quiet();
  const bool nulEnded = arguments.IsSet(QStringLiteral("null"));
  // With --json the paths are gathered and printed as one array at the end,
  // whether the extraction ended or failed. Otherwise each path reaches the
  // standard output at once: a reader that went away (extract | head) ends
  // the run there, cleaned up, the manifest written.
  QJsonArray written;
  const auto printJson = [&] {
    if (json) StdOut() << QJsonDocument(written).toJson(QJsonDocument::Compact) << '\n';
  };
  // Every path is printed once its file is whole, the manifest's last, also
  // when a file cannot be written.
  TExtractionCallbacks callbacks;
  callbacks.FileWritten = [&](const QString& Path, std::optional<uint16_t> Archive) {
    const QJsonValue archive = Archive ? QJsonValue(*Archive) : QJsonValue(QJsonValue::Null);
    if (json) written.append(QJsonObject{{QStringLiteral("path"), Path}, {QStringLiteral("archive"), archive}});
    else if (quiet) return;
    else if (nulEnded) StdOut() << Path << QChar(u'\0');
    else StdOut() << QuotedPath(Path) << '\n';
    CheckStandardOutput();
  };
  callbacks.ArchiveWritten = PrintCutShortWarnings;
  try {
    ExtractArchives(rom, romPath, folder, indexes, NoProgress(), callbacks);
  } catch (...) {
    printJson();
    throw;
  }
  printJson();
  StdOut().flush();
  return ExitDone;
}

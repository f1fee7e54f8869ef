// `list ROM [--json]`: the window's list as text, or one JSON object.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/romopening.h"
#include "document/archivelisting.h"
#include "document/romdocument.h"
#include "document/unpack.h"


namespace {

// Index must be below the number of archives: it is not checked here. "compressed" is asked of
// HasDecompressedFile and not derived from "raw", so a reader should not take one for the opposite
// of the other.
QJsonObject ArchiveObject(const TRomImage& Rom, uint16_t Index) {
  const TArchiveRecord& record = Rom.Archives()[Index];
  return {{QStringLiteral("index"), Index},
          {QStringLiteral("address"), static_cast<qint64>(record.Offset)},
          {QStringLiteral("size"), record.Size},
          {QStringLiteral("firstWord"), record.FirstWord},
          {QStringLiteral("raw"), record.IsRaw},
          {QStringLiteral("padded"), record.IsPadded},
          {QStringLiteral("compressed"), HasDecompressedFile(Rom, Index)}};
}

}  // namespace

int RunList(const QStringList& Arguments) {
  TCommandArguments arguments(Arguments);
  if (!arguments.Parse(1, 1)) return ExitDone;
  const QString romPath = arguments.Operands()[0];

  TRomDocument document(TUndoHistory::None);
  const int32_t total = OpenRom(document, romPath, arguments, TIfNotAnImage::Warn);
  const TRomImage& rom = document.Image();
  // A reference into the document's image, not a copy: it holds as long as the document is neither
  // changed nor destroyed, which is the case to the end of this function.
  const std::vector<TArchiveRecord>& archives = rom.Archives();

  if (arguments.IsSet(QStringLiteral("json"))) {
    QJsonArray list;
    // The position in the table is the archive's number, so the list must be walked in table
    // order.
    for (std::size_t i = 0; i < archives.size(); ++i) list.append(ArchiveObject(rom, static_cast<uint16_t>(i)));
    const QJsonObject root{{QStringLiteral("file"), romPath},
                           {QStringLiteral("size"), static_cast<qint64>(document.FileSize())},
                           {QStringLiteral("total"), total},
                           {QStringLiteral("archives"), list}};
    StdOut() << QJsonDocument(root).toJson(QJsonDocument::Compact) << '\n';
    // Returning here keeps the text rows out of the JSON, which must stay one object.
    return ExitDone;
  }
  // The cells of a row are joined by one space; an image without archives prints the total alone.
  for (std::size_t i = 0; i < archives.size(); ++i)
    StdOut() << ArchiveRowTexts(static_cast<int>(i), archives[i]).join(u' ') << '\n';
  StdOut() << TotalSizeText(total) << '\n';
  return ExitDone;
}

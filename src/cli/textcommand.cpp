// `text ROM ARCHIVE --table T.tbl [--offset N] [--length N] [-o FILE]`: an
// archive's bytes, as `find` reads them, written as text by a table.
#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/romopening.h"
#include "document/archivelisting.h"
#include "document/archivesearch.h"
#include "document/romdocument.h"
#include "document/tablefile.h"
#include "drawing/tiles.h"
#include "system/filestore.h"


namespace {

// An absent option comes back as a null QString, which NumberOption relies on to tell "not given"
// from a value; a repeated one is a usage error, even with equal values.
QString OneValue(const TCommandArguments& Arguments, const QString& Name) {
  const QStringList values = Arguments.Values(Name);
  if (values.size() > 1) throw TUsageError(QStringLiteral("--%1 given more than once").arg(Name));
  return values.isEmpty() ? QString() : values[0];
}

std::optional<uint64_t> NumberOption(const TCommandArguments& Arguments, const QString& Name) {
  const QString text = OneValue(Arguments, Name);
  // Tests for null, not for empty: an empty value that is not null goes on to ParseByteOffset
  // instead of counting as absent.
  if (text.isNull()) return std::nullopt;
  const std::optional<uint64_t> value = ParseByteOffset(text);
  if (!value) throw TUsageError(QStringLiteral("--%1: \"%2\" is not a number").arg(Name, text));
  return value;
}

}  // namespace

int RunText(const QStringList& Arguments) {
  TCommandArguments arguments(Arguments);
  if (!arguments.Parse(2, 2)) return ExitDone;
  const QString romPath = arguments.Operands()[0];
  const QString tablePath = OneValue(arguments, QStringLiteral("table"));
  if (tablePath.isEmpty()) throw TUsageError(QStringLiteral("--table T.tbl is required"));
  const uint64_t offset = NumberOption(arguments, QStringLiteral("offset")).value_or(0);
  const std::optional<uint64_t> length = NumberOption(arguments, QStringLiteral("length"));
  const QString outPath = OneValue(arguments, QStringLiteral("output"));

  // Read ahead of the ROM, so a table that cannot be read ends the command before the image is
  // opened.
  const TTextTable table = ReadTableFile(tablePath);
  TRomDocument document;
  OpenRom(document, romPath, arguments, TIfNotAnImage::Accept);
  const uint16_t index = ParseArchiveNumber(arguments.Operands()[1], document.Image(), romPath);
  const std::vector<uint8_t> bytes = SearchedBytes(document.Image(), index, false).Bytes;
  // An offset equal to the size passes and gives an empty text: of 100 bytes, 100 is accepted and
  // 101 refused. The subspan and the subtraction below depend on this check, as both need an
  // offset within the bytes.
  if (offset > bytes.size()) {
    PrintProblem(QStringLiteral("archive %1 shows %2 bytes: offset %3 lies beyond them; nothing was written")
                     .arg(ArchiveNumberText(index), QString::number(bytes.size()), QString::number(offset)));
    return ExitFailed;
  }
  // The length is cut to what is left after the offset: of 100 bytes, offset 90 with length 50
  // gives 10 bytes, and so does offset 90 with no length. The minimum is taken in 64 bits, so a
  // huge length is cut down before it is narrowed to size_t.
  const std::span<const uint8_t> range =
      std::span(bytes).subspan(static_cast<std::size_t>(offset)).first(
          static_cast<std::size_t>(std::min<uint64_t>(length.value_or(bytes.size()), bytes.size() - offset)));
  const std::string text = table.Decode(range);
  if (outPath.isEmpty()) {
    StdOut() << QString::fromStdString(text);
  } else {
    // The file receives the bytes of Decode as they are, while the branch above passes them
    // through QString, which reads them as UTF-8.
    WriteWholeFile(outPath, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  return ExitDone;
}

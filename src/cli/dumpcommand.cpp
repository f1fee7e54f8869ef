// `dump ROM ARCHIVE [--stored]`: the viewer's hex view on standard output.
#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/romopening.h"
#include "document/romdocument.h"
#include "drawing/hexdump.h"
#include "drawing/shownbytes.h"

const QString DumpUsage = QStringLiteral(
    "Usage: brimholt-archive dump ROM ARCHIVE [--stored]\n"
    "Prints the bytes of archive ARCHIVE of ROM in hexadecimal and as ASCII, 16\n"
    "a line: its unpacked bytes when it looks compressed and its stream decodes,\n"
    "its stored bytes otherwise.\n"
    "\n"
    "  --stored  the stored bytes, also of an archive that looks compressed\n") +
    QLatin1String(HeaderDetectionHelp);

int RunDump(const QStringList& Arguments) {
  TCommandArguments arguments(DumpUsage);
  arguments.AddFlag({QStringLiteral("stored")});
  arguments.AddHeaderDetectionFlag();
  if (!arguments.Parse(Arguments, 2, 2)) return ExitDone;
  const QString romPath = arguments.Operands()[0];

  TRomDocument document(TUndoHistory::None);
  OpenRom(document, romPath, arguments, TIfNotAnImage::Accept);
  const TRomImage& rom = document.Image();
  const uint16_t index = ParseArchiveNumber(arguments.Operands()[1], rom, romPath);
  StdOut() << HexDumpText(ShownBytes(rom, index, arguments.IsSet(QStringLiteral("stored"))));
  return ExitDone;
}

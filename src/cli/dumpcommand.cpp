// `dump ROM ARCHIVE [--stored]`: the viewer's hex view on standard output.
#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/romopening.h"
#include "document/romdocument.h"
#include "drawing/hexdump.h"
#include "drawing/shownbytes.h"


int RunDump(const QStringList& Arguments) {
  TCommandArguments arguments(Arguments);
  if (!arguments.Parse(2, 2)) return ExitDone;
  const QString romPath = arguments.Operands()[0];

  TRomDocument document(TUndoHistory::None);
  // The ROM is opened before the archive number is parsed, because ParseArchiveNumber reads the
  // operand against the loaded image.
  OpenRom(document, romPath, arguments, TIfNotAnImage::Accept);
  const TRomImage& rom = document.Image();
  const uint16_t index = ParseArchiveNumber(arguments.Operands()[1], rom, romPath);
  // Without --stored the flag passed is false; ShownBytes alone decides which bytes that means, so
  // this command and the dump share one choice.
  StdOut() << HexDumpText(ShownBytes(rom, index, arguments.IsSet(QStringLiteral("stored"))));
  return ExitDone;
}

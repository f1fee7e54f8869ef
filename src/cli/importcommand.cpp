// `import ROM ARCHIVE IMAGE.png [layout options] [--grow] [--raw | --smallest]
// (-o OUT | --in-place | --patch PATCH)...`: an edited picture of an
// archive's tiles, as `render` drew it, replaces the archive.

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/imageoutputs.h"
#include "cli/refusals.h"
#include "cli/romopening.h"
#include "cli/tileoptions.h"
#include "document/archivelisting.h"
#include "document/romdocument.h"
#include "drawing/tileimport.h"

int RunImport(const QStringList& Arguments) {
  TCommandArguments arguments(Arguments);
  TImageOutputs outputs;
  if (!ParseImageCommand(arguments, 3, outputs)) return ExitDone;
  const QString romPath = arguments.Operands()[0];
  const QString pictureName = arguments.Operands()[2];
  // Every option is checked before a file is read.
  TTileOptions options = ReadTileOptions(arguments);
  if (arguments.IsSet(QStringLiteral("raw")) && arguments.IsSet(QStringLiteral("smallest")))
    throw TUsageError(QStringLiteral("--raw and --smallest exclude each other"));
  TImportOptions import;
  import.Grow = arguments.IsSet(QStringLiteral("grow"));
  import.Encoding = arguments.IsSet(QStringLiteral("raw"))        ? TEncoding::Raw
                    : arguments.IsSet(QStringLiteral("smallest")) ? TEncoding::Smallest
                                                                  : TEncoding::Greedy;

  // A writer in place locks ROM before it reads it, until the new file is in
  // place; a file that is not an image of the game is refused before its
  // archive is looked for.
  TRomDocument document(TUndoHistory::None);
  OpenRom(document, romPath, arguments, TIfNotAnImage::Refuse, outputs.InPlace);
  const uint16_t index = ParseArchiveNumber(arguments.Operands()[1], document.Image(), romPath);
  ReadTilePalette(options, document.Image(), romPath);
  const TPicture picture = ReadPngFile(pictureName);

  const TImportOutcome outcome = ImportTiles(document, index, picture, options.Settings, import);
  if (!outcome.Done()) {
    PrintProblem(ImportRefusalText(index, pictureName, picture, options.Settings, outcome) +
                 QStringLiteral("; nothing was written"));
    return ExitFailed;
  }
  if (outcome.Unchanged) {
    StdOut() << "archive " << ArchiveNumberText(index) << " unchanged\n";
    StdOut().flush();
    // A build rule still finds its outputs; ROM itself is left as it is.
    outputs.InPlace = false;
  }
  WriteImageOutputs(document, outputs);
  return ExitDone;
}

// Replace from Image: an edited picture of the viewer's tiles replaces the
// archive, as the command line's `import` does it, as one step of the
// history. The picture is read with the viewer's format, tiles a row, offset
// and palette; its zoom is 1x or the viewer's, whichever its width has.
#include "drawing/pngfile.h"
#include "drawing/tileimport.h"
#include "ui/busycursor.h"
#include "ui/messages.h"
#include "ui/refusalwording.h"
#include "ui/umain.h"

void TfrmMain::ReplaceFromImage(uint16_t Index, const QString& FileName, TTileViewSettings Settings) {
  const TPicture picture = ReadPngFile(FileName);
  const int shownZoom = Settings.Zoom;
  if (picture.Width != Settings.Columns * TileSide * shownZoom) Settings.Zoom = MinZoom;

  TImportOutcome outcome;
  {
    TBusyCursor busy;
    outcome = ImportTiles(FDocument, Index, picture, Settings, TImportOptions{});
  }
  if (outcome.Refusal == TImportRefusal::NotReplaced) {
    // The stream does not fit: the smallest one is offered as for Compress & Replace.
    TChangeOutcome& replacement = outcome.Replacement;
    if (!UseSmallestIfAsked(replacement, true)) return;
    if (!replacement.Done()) {
      Refuse(FDialogs, ReplacementRefusalText(replacement, FileName));
      return;
    }
    ShowImageChanged();
    return;
  }
  if (!outcome.Done()) {
    Refuse(FDialogs, ImportRefusalText(picture, Settings, shownZoom, outcome));
    return;
  }
  if (outcome.Unchanged) {
    Report(FDialogs, QStringLiteral("The picture gives back the bytes the archive holds: nothing was changed."));
    return;
  }
  ShowImageChanged();
}

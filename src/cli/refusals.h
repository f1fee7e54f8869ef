// How the command line words what it refuses: every sentence of a refusal
// or a problem of the layer below, in one place.
#pragma once

#include <QString>
#include <cstdint>

#include <vector>

#include "document/archivelisting.h"
#include "document/folderpack.h"
#include "document/patchapplication.h"
#include "document/replacement.h"
#include "drawing/tileimport.h"
#include "drawing/tileview.h"
#include "patch/patchresult.h"

// "archive 007: ..." for a refused replacement (a change set of one).
QString ReplacementRefusalText(uint16_t Index, const QString& FileName, const TChangeOutcome& Outcome);
// "archive 007: "FILE" is N bytes long, ...".
QString FileTooLongText(uint16_t Index, const QString& FileName, const TReplacementFile& File);
// The layout limits, as one archive's or the whole table's refusal.
QString LayoutRefusalText(const TRepackProblem& Problem);
// One problem of a refused pack; Changes are the changes the folder asked for.
QString PackProblemText(const TPackProblem& Problem, const std::vector<TPackChange>& Changes);
// One warning of a pack, refused or not (printed after "warning: ").
QString PackWarningText(const TPackWarning& Warning);
// A patch that cannot be applied to the image of RomPath.
QString ApplyRefusalText(const QString& RomPath, const QString& PatchPath, const TApplyOutcome& Outcome);
// A patch of the outputs that cannot be made.
QString PatchRefusalText(const QString& Path, const TPatchOutcome& Outcome);
// "archive 007 is empty: there is nothing to draw", "archive 007 shows N
// bytes: offset N leaves nothing to draw".
QString NothingToDrawText(uint16_t Index, std::size_t ByteCount, uint64_t Offset);
// "the palette holds N colours from offset N; B bpp needs N".
QString PaletteTooShortText(const TTileViewSettings& Settings, std::size_t Colours, std::size_t Needed);
// A tile view of archive Index that draws nothing.
QString RenderRefusalText(uint16_t Index, const TTileViewSettings& Settings, const TTileView& View);
// A picture FileName of archive Index's tiles that import cannot put back.
QString ImportRefusalText(uint16_t Index, const QString& FileName, const TPicture& Picture,
                          const TTileViewSettings& Settings, const TImportOutcome& Outcome);

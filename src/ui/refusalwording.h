// How the window words what it refuses: a change it cannot make (Compress &
// Replace, a dropped file, Replace from Image, Replace All from Folder), a
// pack's problems and warnings, a patch it cannot make or apply, a picture
// Replace from Image cannot read back. Every such sentence of the window is
// here.
#pragma once

#include <QString>
#include <vector>

#include "document/changeset.h"
#include "document/folderpack.h"
#include "document/patchapplication.h"
#include "drawing/tileimport.h"
#include "patch/patchresult.h"
#include "rom/archiverepack.h"

// The refusal of a replacement of one archive by the file FileName (a
// change set of one, refused), with what a tighter compression would miss by.
QString ReplacementRefusalText(const TChangeOutcome& Outcome, const QString& FileName);

// The sentence for a refusal of the archives' limits.
QString LayoutRefusalText(const TRepackProblem& Problem);

// The question asked when greedy streams do not fit and the smallest ones
// would (Outcome.SmallestFits): for one file, or for a folder's files.
QString SmallestQuestion(const TChangeOutcome& Outcome, bool OneFile);

// One problem of a refused pack; Changes are the changes the folder asked for.
QString PackProblemText(const TPackProblem& Problem, const std::vector<TPackChange>& Changes);
// One warning of a pack, refused or not.
QString PackWarningText(const TPackWarning& Warning);
// A patch that cannot be made into the file Name.
QString PatchRefusalText(const QString& Name, const TPatchOutcome& Outcome);
// The patch Name that cannot be applied.
QString ApplyRefusalText(const QString& Name, const TApplyOutcome& Outcome);

// A picture Replace from Image cannot read back into the archive's bytes,
// read with Settings; ShownZoom is the viewer's zoom, named when the
// picture's width fits neither it nor 1x.
QString ImportRefusalText(const TPicture& Picture, const TTileViewSettings& Settings, int ShownZoom,
                          const TImportOutcome& Outcome);

// How the window words a change it cannot make: shared by Compress &
// Replace, a dropped file, Replace from Image and Replace All from Folder.
#pragma once

#include <QString>

#include "document/changeset.h"
#include "rom/archiverepack.h"

// The refusal of a replacement of one archive by the file FileName (a
// change set of one, refused), with what a tighter compression would miss by.
QString ReplacementRefusalText(const TChangeOutcome& Outcome, const QString& FileName);

// The sentence for a refusal of the archives' limits.
QString LayoutRefusalText(const TRepackProblem& Problem);

// The question asked when greedy streams do not fit and the smallest ones
// would (Outcome.SmallestFits): for one file, or for a folder's files.
QString SmallestQuestion(const TChangeOutcome& Outcome, bool OneFile);

// How the window words a change it cannot make: shared by Compress &
// Replace, a dropped file and Replace All from Folder.
#pragma once

#include <QString>

#include "document/changeset.h"
#include "rom/archiverepack.h"

// The sentence for a refusal of the archives' limits.
QString LayoutRefusalText(const TRepackProblem& Problem);

// The question asked when greedy streams do not fit and the smallest ones
// would (Outcome.SmallestFits): for one file, or for a folder's files.
QString SmallestQuestion(const TChangeOutcome& Outcome, bool OneFile);

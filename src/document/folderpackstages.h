// The stages of a folder's pack (document/folderpack.h) that its fuzz target
// drives: the files as read (document/folderread.h), marked by the manifest,
// then planned, made and recorded as PackFolderInto does. Internal to the
// document layer and its fuzz target; the front ends use folderpack.h.
#pragma once

#include "document/changeset.h"
#include "document/folderread.h"
#include "rom/romimage.h"
#include "system/progress.h"

// Packs the files read into Rom by the rules of document/folderpack.h, all
// or nothing, as PackFolderInto does after reading the folder. D and its
// read problem count only for an archive that looks compressed; a file
// marked Matches counts as absent. Progress counts the archives and is asked
// before each and before the changes are made: when it asks to stop, the
// outcome is Cancelled and Rom as it was.
TChangeOutcome PackFiles(TRomImage& Rom, const TPackFiles& Files, TEncoding Encoding = TEncoding::Greedy,
                         IProgress& Progress = NoProgress());

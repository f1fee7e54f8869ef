/*
 * Turns edited files into archive changes and writes them into the image in one go. Both entry
 * points gather edits first, from a whole folder or from given files, then share one path that
 * plans, announces and replaces. Rom is passed on for writing only once the plan is complete, so
 * an earlier return leaves it unchanged.
 */
#include "document/folderpack.h"
#include "document/folderpackstages.h"

#include <utility>
#include <vector>

#include "document/folderread.h"
#include "rom/archiverepack.h"
#include "system/operationerror.h"

namespace {

// The steps after the read: plan the changes the edits ask for, make them,
// and note what the manifest will record of the files put back.
TChangeOutcome PackEdits(TRomImage& Rom, TFolderEdits Edits, TEncoding Encoding, IProgress& Progress,
                         const TBeforeChanges& BeforeChanges = {}) {
  TChangePlan plan = PlanArchiveEdits(Rom, std::move(Edits.Archives), Encoding, std::move(Edits.Warnings), Progress);
  if (!plan.MakesChanges()) return std::move(plan.Outcome);
  // Told while Rom still holds the old data, and not at all when the plan makes no changes.
  if (BeforeChanges) {
    std::vector<uint16_t> archives;
    for (const TArchiveChange& change : plan.ArchiveChanges) archives.push_back(change.Index);
    BeforeChanges(archives);
  }
  // Checked by the plan against this very image: it fits.
  if (!ReplaceArchives(Rom, plan.ArchiveChanges).Fits())
    throw TOperationError(QStringLiteral("The folder's changes no longer fit the image; nothing was changed."));
  // Must follow the replacement, since the entries are made from Rom as it now stands.
  plan.Outcome.PutBack = WithStoredEntries(Rom, std::move(plan.PutBack));
  return std::move(plan.Outcome);
}

}  // namespace

TChangeOutcome PackFolderInto(TRomImage& Rom, const QString& RomFileName, const QString& Folder,
                              TEncoding Encoding, IProgress& Progress, const TBeforeChanges& BeforeChanges) {
  const auto archives = static_cast<int64_t>(Rom.Archives().size());
  // Reading is the first half of the progress: with 10 archives it starts at 0 of 20, and planning
  // at 10 of 20.
  TProgressPart reading(Progress, 0, 2 * archives);
  TFolderEdits edits = ReadFolderEdits(Rom, RomFileName, Folder, reading);
  TChangeOutcome refused;
  refused.Cancelled = edits.Cancelled;
  refused.Problems = std::move(edits.Refusals);
  if (!refused.Done()) return refused;
  TProgressPart planning(Progress, archives, 2 * archives);
  return PackEdits(Rom, std::move(edits), Encoding, planning, BeforeChanges);
}

TChangeOutcome PackFiles(TRomImage& Rom, const TPackFiles& Files, TEncoding Encoding, IProgress& Progress) {
  return PackEdits(Rom, EditsOfFiles(Rom, Files), Encoding, Progress);
}

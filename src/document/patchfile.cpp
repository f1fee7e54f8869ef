/*
 * Makes the patch in memory first and touches the disk only once it is made, so a refusal or a
 * stop leaves Path alone.
 */
#include "document/patchfile.h"

#include "system/filestore.h"
#include "patch/patchformat.h"

TPatchOutcome WritePatchFile(const QString& Path, std::span<const uint8_t> Source, std::span<const uint8_t> Target) {
  // The dereference relies on NoProgress never asking to stop, the one case that returns nothing.
  return *WritePatchFile(Path, Source, Target, NoProgress());
}

std::optional<TPatchOutcome> WritePatchFile(const QString& Path, std::span<const uint8_t> Source,
                                            std::span<const uint8_t> Target, IProgress& Progress) {
  const std::string path = Path.toStdString();
  TPatchOutcome outcome;
  if (!RunStepAside(Progress, 0, 0, [&] { outcome = MakePatchForPath(path, Source, Target); })) return std::nullopt;
  if (outcome.Made()) {
    if (!Progress.Continue(0, 0)) return std::nullopt;
    WriteWholeFile(Path, outcome.Bytes, TLinkAtTarget::Replace);
  }
  return outcome;
}

/*
 * Writes a patch to Path only if one was made; the outcome is returned either way, but a failed
 * write throws.
 */
#include "operations/patchfile.h"

#include "operations/filestore.h"
#include "patch/patchformat.h"

TPatchOutcome WritePatchFile(const QString& Path, std::span<const uint8_t> Source, std::span<const uint8_t> Target) {
  TPatchOutcome Outcome = MakePatchForPath(Path.toStdString(), Source, Target);
  if (Outcome.Made()) WriteWholeFile(Path, Outcome.Bytes, TLinkAtTarget::Replace);
  return Outcome;
}

/*
 * Turns the applier's result into an outcome a caller can report. The bytes from ReadPatchFile go
 * to ApplyPatchToImage, which runs the patch under the image's length as a limit, then sorts the
 * result into the new image, a refusal with the sizes or CRCs that explain it, or Damaged. For
 * Damaged, DamageText words the applier's own reason, kept in Damage.
 */
#include "document/patchapplication.h"

#include <algorithm>

#include "patch/bpspatch.h"
#include "patch/ipspatch.h"
#include "patch/patchformat.h"
#include "system/filestore.h"
#include "system/operationerror.h"

namespace {

// The sizes are compared first, so a patch shorter than the prefix, even an empty one, gives false
// instead of being read past its end.
bool StartsWith(std::span<const uint8_t> Bytes, std::span<const uint8_t> Prefix) {
  return Bytes.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Bytes.begin());
}

}  // namespace

TApplyOutcome ApplyPatchToImage(std::span<const uint8_t> Patch, std::span<const uint8_t> Image) {
  TApplyOutcome outcome;
  outcome.ImageSize = Image.size();
  // Whatever lacks the IPS header counts as BPS here, so Format alone does not prove that the
  // bytes are a BPS patch.
  const bool ips = StartsWith(Patch, ips::Header) && !StartsWith(Patch, bps::Magic);
  outcome.Format = ips ? TPatchFormat::Ips : TPatchFormat::Bps;
  // The target may be no longer than the image: a patch that would grow it is
  // refused before anything of that size is built.
  TPatchApplied applied = ApplyPatch(Patch, Image, Image.size());
  switch (applied.Refusal) {
    case TPatchApplyRefusal::None:
      // The limit passed above stops only longer results; a shorter one comes back as a success
      // and is refused here.
      if (applied.Bytes.size() != Image.size()) {
        outcome.Refusal = TApplyRefusal::TargetLengthDiffers;  // a BPS target that is shorter
        outcome.TargetSize = applied.Bytes.size();
        return outcome;
      }
      // Compared before the move below empties applied.Bytes; the three-iterator form relies on
      // the equal lengths checked above.
      outcome.Changed = !std::equal(Image.begin(), Image.end(), applied.Bytes.begin());
      outcome.Bytes = std::move(applied.Bytes);
      return outcome;
    case TPatchApplyRefusal::SourceSizeMismatch:
    case TPatchApplyRefusal::SourceCrcMismatch:
      // The patch CRC held, so the footer is as its writer made it.
      outcome.Refusal = TApplyRefusal::WrongSource;
      outcome.PatchSourceCrc = ReadBpsHeader(Patch)->SourceCrc;
      outcome.ImageCrc = bps::Crc32(Image);
      return outcome;
    case TPatchApplyRefusal::TargetTooLarge:
      // IPS gets no TargetSize, which stays 0; for BPS the size is read from the patch's header,
      // since no target was built to measure.
      if (ips) {
        outcome.Refusal = TApplyRefusal::PastEnd;
      } else {
        outcome.Refusal = TApplyRefusal::TargetLengthDiffers;
        outcome.TargetSize = ReadBpsHeader(Patch)->TargetSize;
      }
      return outcome;
    default:
      outcome.Refusal = TApplyRefusal::Damaged;
      outcome.Damage = applied.Refusal;
      return outcome;
  }
}

std::vector<uint8_t> ReadPatchFile(const QString& Path) {
  int64_t length = 0;
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(Path, MaxPatchFileLength, length);
  if (!bytes) {
    // One arg call fills all three places at once, so a "%2" within Path is not taken for a
    // placeholder.
    throw TOperationError(QStringLiteral("Unable to open file \"%1\": it is %2 bytes long, more than a patch file can be (%3 bytes).")
                              .arg(Path, QString::number(length), QString::number(MaxPatchFileLength)));
  }
  return std::move(*bytes);
}

QString DamageText(TPatchApplyRefusal Damage) {
  switch (Damage) {
    case TPatchApplyRefusal::UnknownFormat: return QStringLiteral("it starts with neither \"BPS1\" nor \"PATCH\"");
    case TPatchApplyRefusal::Truncated: return QStringLiteral("it ends too early");
    case TPatchApplyRefusal::NumberTooLarge: return QStringLiteral("it holds a number too large to be a size");
    case TPatchApplyRefusal::OutsideSource: return QStringLiteral("it reads outside the image");
    case TPatchApplyRefusal::OutsideTarget: return QStringLiteral("it copies bytes it has not written yet");
    case TPatchApplyRefusal::TargetSizeMismatch: return QStringLiteral("its changes do not give the length it declares");
    case TPatchApplyRefusal::TargetCrcMismatch: return QStringLiteral("the image it gives does not have its target's CRC-32");
    case TPatchApplyRefusal::PatchCrcMismatch: return QStringLiteral("it is damaged (its own CRC-32 does not match)");
    case TPatchApplyRefusal::TrailingData: return QStringLiteral("bytes follow its end");
    // ApplyPatchToImage reports these through Refusal and leaves Damage at None, so they have no
    // clause and give an empty string.
    case TPatchApplyRefusal::SourceSizeMismatch:
    case TPatchApplyRefusal::SourceCrcMismatch:
    case TPatchApplyRefusal::TargetTooLarge:
    case TPatchApplyRefusal::None: break;
  }
  return {};
}

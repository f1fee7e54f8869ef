#include "patch/patchformat.h"

#include <algorithm>
#include <cctype>

#include "patch/bpspatch.h"
#include "patch/ipspatch.h"

namespace {

bool EndsWithNoCase(std::string_view Text, std::string_view Suffix) {
  if (Text.size() < Suffix.size()) return false;
  return std::equal(Suffix.begin(), Suffix.end(), Text.end() - static_cast<std::ptrdiff_t>(Suffix.size()),
                    [](char A, char B) {
                      return std::tolower(static_cast<unsigned char>(A)) == std::tolower(static_cast<unsigned char>(B));
                    });
}

bool StartsWith(std::span<const uint8_t> Bytes, std::span<const uint8_t> Prefix) {
  return Bytes.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Bytes.begin());
}

}  // namespace

std::optional<TPatchFormat> PatchFormatForPath(std::string_view Path) {
  if (EndsWithNoCase(Path, ".bps")) return TPatchFormat::Bps;
  if (EndsWithNoCase(Path, ".ips")) return TPatchFormat::Ips;
  return std::nullopt;
}

TPatchApplied ApplyPatch(std::span<const uint8_t> Patch, std::span<const uint8_t> Source, uint64_t MaxTargetSize) {
  if (StartsWith(Patch, bps::Magic)) return ApplyBpsPatch(Patch, Source, MaxTargetSize);
  if (StartsWith(Patch, ips::Header)) return ApplyIpsPatch(Patch, Source, MaxTargetSize);
  return {TPatchApplyRefusal::UnknownFormat, {}};
}

TPatchOutcome MakePatch(TPatchFormat Format, std::span<const uint8_t> Source, std::span<const uint8_t> Target) {
  TPatchOutcome Outcome;
  // A BPS patch carries the CRCs of both images, and its check compares
  // them: each is computed once, for both.
  TBpsImageCrcs Crcs;
  if (Format == TPatchFormat::Ips) {
    Outcome = CreateIpsPatch(Source, Target);
    if (!Outcome.Made()) return Outcome;
  } else {
    Crcs = ImageCrcs(Source, Target);
    Outcome.Bytes = CreateBpsPatch(Source, Target, Crcs);
  }
  Outcome.Format = Format;

  // Checked as the applier reads it. A BPS patch is compared with the target
  // as it is applied, so that the check holds no second target: the image
  // as opened, the image now and the writer's index are what making a patch
  // of an image holds at most.
  TPatchApplyRefusal Refusal = TPatchApplyRefusal::None;
  bool Gives = false;
  if (Format == TPatchFormat::Bps) {
    const TBpsCheck Check = CheckBpsPatch(Outcome.Bytes, Source, Target, Crcs);
    Refusal = Check.Refusal;
    Gives = Check.Gives;
  } else {
    const TPatchApplied Check = ApplyPatch(Outcome.Bytes, Source, std::max<uint64_t>(Target.size(), MaxPatchTargetSize));
    Refusal = Check.Refusal;
    Gives = Check.Applied() && std::equal(Check.Bytes.begin(), Check.Bytes.end(), Target.begin(), Target.end());
  }
  if (Refusal != TPatchApplyRefusal::None || !Gives) {
    Outcome.Refusal = TPatchRefusal::VerificationFailed;
    Outcome.VerifyRefusal = Refusal;
    Outcome.Bytes.clear();
  }
  return Outcome;
}

TPatchOutcome MakePatchForPath(std::string_view Path, std::span<const uint8_t> Source,
                               std::span<const uint8_t> Target) {
  const std::optional<TPatchFormat> Format = PatchFormatForPath(Path);
  if (!Format) {
    TPatchOutcome Outcome;
    Outcome.Refusal = TPatchRefusal::UnknownExtension;
    return Outcome;
  }
  return MakePatch(*Format, Source, Target);
}

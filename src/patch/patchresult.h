// What making and applying a patch give back: the bytes, or the reason and
// the numbers behind a refusal. Both front ends word these themselves.
#pragma once

#include <cstdint>
#include <vector>

enum class TPatchFormat { Bps, Ips };

// The largest target an applier builds unless its caller asks for less:
// images are far smaller, and a patch claiming more is not one of ours.
inline constexpr uint64_t MaxPatchTargetSize = uint64_t{1} << 31;  // 2 GiB

enum class TPatchApplyRefusal {
  None,
  UnknownFormat,       // neither "BPS1" nor "PATCH" at the start
  Truncated,           // the patch ends inside a field, a record or an action
  NumberTooLarge,      // a BPS number longer than any size this reader handles
  SourceSizeMismatch,  // the BPS patch is for a source of another length
  SourceCrcMismatch,   // ... or for a source with other bytes
  TargetTooLarge,      // the target would exceed the applier's limit
  OutsideSource,       // an action reads before or past the source
  OutsideTarget,       // a TargetCopy reads target bytes not written yet
  TargetSizeMismatch,  // the actions do not give the declared target size
  TargetCrcMismatch,   // the bytes made are not the target the patch names
  PatchCrcMismatch,    // the patch itself is damaged
  TrailingData,        // bytes after the IPS "EOF"
};

struct TPatchApplied {
  TPatchApplyRefusal Refusal = TPatchApplyRefusal::None;
  std::vector<uint8_t> Bytes;  // the target; empty when refused
  bool Applied() const { return Refusal == TPatchApplyRefusal::None; }
};

enum class TPatchRefusal {
  None,
  UnknownExtension,    // the file name ends in neither ".bps" nor ".ips"
  TooLargeForIps,      // Size: the target's length; Limit: the largest IPS reaches
  ShrinksForIps,       // Size: the target's length; Limit: the source's (IPS cannot shorten)
  VerificationFailed,  // applying the new patch did not give the target (a fault of the writer)
};

struct TPatchOutcome {
  TPatchRefusal Refusal = TPatchRefusal::None;
  TPatchFormat Format = TPatchFormat::Bps;
  std::vector<uint8_t> Bytes;  // the patch; empty when refused
  uint64_t Size = 0;           // see TPatchRefusal
  uint64_t Limit = 0;          // see TPatchRefusal
  TPatchApplyRefusal VerifyRefusal = TPatchApplyRefusal::None;  // VerificationFailed: what the applier said
                                                                // (None: it gave other bytes)
  bool Made() const { return Refusal == TPatchRefusal::None; }
};

// Applying a patch file to the image: a BPS or IPS patch, told apart by its
// first bytes, to an image whose length is fixed (the directory and every
// offset in the ROM assume it), so only a patch that keeps that length is
// taken.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "patch/patchresult.h"

// Patch files are small beside the images they change; this bounds what is read.
inline constexpr int64_t MaxPatchFileLength = int64_t{1} << 30;

enum class TApplyRefusal {
  None,
  Damaged,              // not a patch, or one that cannot be applied: Damage says why
  WrongSource,          // a BPS patch made for another image: PatchSourceCrc against ImageCrc
  TargetLengthDiffers,  // a BPS patch whose target is TargetSize bytes, not ImageSize
  PastEnd,              // an IPS patch that writes past the image's ImageSize bytes
};

struct TApplyOutcome {
  TApplyRefusal Refusal = TApplyRefusal::None;
  TPatchFormat Format = TPatchFormat::Bps;
  TPatchApplyRefusal Damage = TPatchApplyRefusal::None;
  uint32_t PatchSourceCrc = 0;
  uint32_t ImageCrc = 0;
  uint64_t TargetSize = 0;
  uint64_t ImageSize = 0;
  bool Changed = false;        // applied, and the image it gives differs from the one it was given
  std::vector<uint8_t> Bytes;  // the image patched; empty when refused
  bool Applied() const { return Refusal == TApplyRefusal::None; }
};

// Patch applied to Image: the new image of the same length, or the refusal.
// A BPS patch has its source, target and patch CRCs checked.
TApplyOutcome ApplyPatchToImage(std::span<const uint8_t> Patch, std::span<const uint8_t> Image);

// The bytes of the patch file Path. Throws TOperationError when it cannot be
// read or is longer than MaxPatchFileLength.
std::vector<uint8_t> ReadPatchFile(const QString& Path);

// The applier's refusal as a clause of a sentence: "it ends inside a record".
QString DamageText(TPatchApplyRefusal Damage);

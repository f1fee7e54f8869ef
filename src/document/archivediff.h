// Which archives two images of the same directory differ in: the ROM as
// opened against the image now (the window's marks), or two files (the
// command line's `diff`). Only what an archive holds counts: an archive that
// merely moved is no difference, nor is a pad byte, which every rebuild
// writes as 0.
#pragma once

#include <cstdint>
#include <vector>

#include "rom/romimage.h"

struct TArchiveDifference {
  uint16_t Index = 0;
  uint16_t OldSize = 0;  // stored sizes, pad bytes included
  uint16_t NewSize = 0;
  bool BytesDiffer = false;  // the stored bytes without the pad byte
  bool FlagsDiffer = false;  // stored raw in one image, as a stream in the other
  bool OldRaw = false;
  bool NewRaw = false;

  bool SizeDiffers() const { return OldSize != NewSize; }
  friend bool operator==(const TArchiveDifference&, const TArchiveDifference&) = default;
};

// Archive Index of Old against archive Index of New; Index lies in both tables.
TArchiveDifference CompareArchive(const TRomImage& Old, const TRomImage& New, uint16_t Index);

// Whether the archive differs in its stored bytes, its size or its flags.
bool Differs(const TArchiveDifference& Difference);

// Every archive that differs, in ascending order, over the archives both
// tables hold (the caller compares the counts first when they must agree).
std::vector<TArchiveDifference> CompareArchives(const TRomImage& Old, const TRomImage& New);

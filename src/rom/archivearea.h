// Where the archives end and how far they can still grow: what a user asks
// first when an edit makes an archive longer.
#pragma once

#include <cstdint>

#include "rom/romimage.h"

struct TArchiveArea {
  // The table is laid out back to back behind the directory and agrees with
  // the end word, as a replacement demands (ContiguousEnd).
  bool Contiguous = false;
  // The first byte behind the last archive, as an image address (for a table
  // without archives, the byte behind the end word).
  int64_t End = 0;
  // The bytes the archives can still grow by: from the end of the contiguous
  // archives to the end of the image or to the last end a 24-bit directory
  // offset can name, whichever comes first; 0 when the table is not
  // contiguous or already past a limit.
  int64_t Free = 0;
  // The sum of all stored sizes, pad bytes included.
  int64_t Total = 0;
};

TArchiveArea DescribeArchiveArea(const TRomImage& Rom);

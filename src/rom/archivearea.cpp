/*
 * Sums the stored archive sizes and, for a contiguous table only, measures the room left behind
 * the last archive.
 */
#include "rom/archivearea.h"

#include <algorithm>

#include "rom/archiverepack.h"

TArchiveArea DescribeArchiveArea(const TRomImage& Rom) {
  TArchiveArea Area;
  const std::vector<TArchiveRecord>& Archives = Rom.Archives();
  for (const TArchiveRecord& Record : Archives) Area.Total += Record.Size;
  Area.End = Archives.empty() ? static_cast<int64_t>(DirectoryBase) + DirectoryWordSize
                              : static_cast<int64_t>(Archives.back().Offset) + Archives.back().Size;

  // Counted from DirectoryBase, as Limit is, while Area.End is an image address.
  const int64_t RelativeEnd = ContiguousEnd(Rom);
  Area.Contiguous = RelativeEnd >= 0;
  if (!Area.Contiguous) return Area;
  // The last end a directory offset can name is one below DirectoryOffsetLimit.
  const int64_t Limit = std::min<int64_t>(Rom.Size() - static_cast<int64_t>(DirectoryBase),
                                          static_cast<int64_t>(DirectoryOffsetLimit) - 1);
  // ContiguousEnd has ruled out an end past the image, so only the offset limit can make this
  // difference negative.
  Area.Free = std::max<int64_t>(0, Limit - RelativeEnd);
  return Area;
}

// Editing an archive's bytes in part: new bytes written over the bytes a
// search reads (document/archivesearch.h) from an offset on, and put back
// as `replace` puts a file back. `replace --offset` and `replace --table`
// go through here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "document/replacement.h"
#include "rom/romimage.h"

// The bytes archive Index shows with Data written over them from Offset:
// the bytes beyond Data are kept, and Data running past the end makes them
// longer. Nothing when Offset lies beyond their end (the bytes between
// would be made up).
std::optional<std::vector<uint8_t>> OverwrittenBytes(const TRomImage& Rom, uint16_t Index, uint64_t Offset,
                                                     std::span<const uint8_t> Data);

// Bytes in the form a search reads archive Index (OverwrittenBytes, or a
// script's bytes), as the data to put back. Where those are the stored bytes,
// the rule of an edited archive file in a folder pack (DataOfStoredForm):
// bytes of a padded archive's stored size lose their last byte only when it
// can be the pad byte (0, or the archive's own in the image).
std::vector<uint8_t> DataToPutBack(const TRomImage& Rom, uint16_t Index, std::vector<uint8_t> Bytes);

// The encoding that keeps archive Index of the kind it is, as a folder
// pack does: compressed when its unpacked bytes are what a search reads,
// stored raw otherwise.
TEncoding KeptEncoding(const TRomImage& Rom, uint16_t Index);

// Whether Bytes are already what archive Index shows: then putting them
// back would change nothing but, perhaps, how they are compressed.
bool ShowsBytes(const TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Bytes);

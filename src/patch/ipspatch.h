// IPS patches, for patchers that know no other format.
//
// Layout: "PATCH", records, "EOF". A record is a 24-bit offset and a 16-bit
// length, both big-endian, and that many bytes to write at the offset; a
// length of 0 makes it a run instead: a 16-bit count and the one byte to
// write count times. Writing past the end lengthens the image (a gap reads
// as zeros). There is no checksum, no way to shorten an image, and no offset
// from 16 MiB on. A record cannot start at 0x454F46, whose three bytes read
// as "EOF".
#pragma once

#include <cstdint>
#include <span>

#include "patch/patchresult.h"

namespace ips {
inline constexpr uint8_t Header[] = {'P', 'A', 'T', 'C', 'H'};
inline constexpr uint8_t Trailer[] = {'E', 'O', 'F'};
inline constexpr uint64_t MaxImageSize = uint64_t{1} << 24;  // 16 MiB: every offset fits 24 bits
inline constexpr uint32_t EofOffset = 0x454F46;
inline constexpr std::size_t MaxRecordLength = 0xFFFF;
inline constexpr std::size_t OffsetSize = 3;
inline constexpr std::size_t LengthSize = 2;
inline constexpr std::size_t RecordHeaderSize = OffsetSize + LengthSize;
}  // namespace ips

// The patch, or TooLargeForIps when Target is over 16 MiB and ShrinksForIps
// when it is shorter than Source. Differences a few bytes apart share one
// record, and runs of one byte that pay for a record of their own get one.
TPatchOutcome CreateIpsPatch(std::span<const uint8_t> Source, std::span<const uint8_t> Target);

// Applies Patch to Source: every record's offset and length are checked
// against what remains of the patch, and the image never grows beyond
// MaxTargetSize. Nothing may follow "EOF".
TPatchApplied ApplyIpsPatch(std::span<const uint8_t> Patch, std::span<const uint8_t> Source,
                            uint64_t MaxTargetSize = MaxPatchTargetSize);

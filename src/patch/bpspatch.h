// BPS patches: the target image described as reads and copies from the
// source image, carrying only the bytes that are new.
//
// Layout:
//   "BPS1", source size, target size, metadata size (numbers, below), the
//   metadata, the actions, then three CRC-32s, each little-endian: of the
//   source, of the target, and of the patch up to this last field.
// An action is the number ((length - 1) << 2) | kind and writes length bytes
// at the output position:
//   SourceRead  0  the source's bytes at the output position
//   TargetRead  1  the length bytes that follow in the patch
//   SourceCopy  2  a relative offset follows, which moves the source cursor;
//                  bytes of the source from there
//   TargetCopy  3  the same with the target cursor, over the bytes written so
//                  far (a copy may overlap its own output: runs)
// A relative offset is the number (magnitude << 1) | sign, sign 1 moving back;
// each cursor then stands where its copy ended.
// A number: 7 bits per byte, least significant first, the high bit marking
// the last byte; one is subtracted from what remains after each byte that is
// not the last, so every value has exactly one encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "patch/patchresult.h"

// A small patch: regions at the same offset become SourceReads, regions that
// moved SourceCopies, repeats and runs in the new bytes TargetCopies, and only
// the rest TargetReads, chosen by the bytes each costs. Memory beyond the
// patch is fixed-size indexes and the parse's positions (under 4 MiB);
// time is close to linear in the target.
std::vector<uint8_t> CreateBpsPatch(std::span<const uint8_t> Source, std::span<const uint8_t> Target);

// The CRC-32s of the two images a patch joins, computed once where a patch is
// made and then checked: each is a pass over a whole image.
struct TBpsImageCrcs {
  uint32_t Source = 0;
  uint32_t Target = 0;
};
TBpsImageCrcs ImageCrcs(std::span<const uint8_t> Source, std::span<const uint8_t> Target);
// The same patch, with Crcs those of Source and Target.
std::vector<uint8_t> CreateBpsPatch(std::span<const uint8_t> Source, std::span<const uint8_t> Target,
                                    const TBpsImageCrcs& Crcs);

// Applies Patch to Source. Never reads or writes outside a buffer, whatever
// Patch holds: the patch CRC is checked before anything else, then the
// source's size and CRC, the declared target size against MaxTargetSize,
// every action against the space that remains, and finally the target CRC.
TPatchApplied ApplyBpsPatch(std::span<const uint8_t> Patch, std::span<const uint8_t> Source,
                            uint64_t MaxTargetSize = MaxPatchTargetSize);

// Whether applying Patch to Source gives Target, found without building a
// second target: every byte the actions write is compared with Target's as
// it is made. Refusal is what ApplyBpsPatch would refuse the patch for (a
// declared target larger than Target among them); None with Gives false: the
// patch applies but gives other bytes.
struct TBpsCheck {
  TPatchApplyRefusal Refusal = TPatchApplyRefusal::None;
  bool Gives = false;
};
TBpsCheck CheckBpsPatch(std::span<const uint8_t> Patch, std::span<const uint8_t> Source,
                        std::span<const uint8_t> Target);
// The same check, with Crcs those of Source and Target.
TBpsCheck CheckBpsPatch(std::span<const uint8_t> Patch, std::span<const uint8_t> Source,
                        std::span<const uint8_t> Target, const TBpsImageCrcs& Crcs);

// What a BPS patch's header and footer say about the images it joins, read
// without applying it; nothing when they cannot be read (too short, a number
// that runs on). The patch CRC is not checked here: ApplyBpsPatch does.
struct TBpsHeader {
  uint64_t SourceSize = 0;
  uint64_t TargetSize = 0;
  uint32_t SourceCrc = 0;
  uint32_t TargetCrc = 0;
};
std::optional<TBpsHeader> ReadBpsHeader(std::span<const uint8_t> Patch);

// The pieces of the format that tests and fuzz targets build patches from.
namespace bps {
inline constexpr uint8_t Magic[] = {'B', 'P', 'S', '1'};
inline constexpr std::size_t CrcSize = 4;
inline constexpr std::size_t FooterSize = 3 * CrcSize;
enum TAction : uint8_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };
inline constexpr unsigned ActionBits = 2;

void PutNumber(std::vector<uint8_t>& Out, uint64_t Value);
// The bytes PutNumber writes for Value. Inline: the writer weighs every
// candidate copy by it.
inline std::size_t NumberSize(uint64_t Value) {
  // The sizes of nearly every action and offset, without the loop and
  // without a branch on the size, which the writer's costs would mispredict.
  constexpr uint64_t TwoBytes = 0x80;
  constexpr uint64_t ThreeBytes = TwoBytes + (uint64_t{1} << 14);
  constexpr uint64_t FourBytes = ThreeBytes + (uint64_t{1} << 21);
  if (Value < FourBytes) {
    return 1 + static_cast<std::size_t>(Value >= TwoBytes) + static_cast<std::size_t>(Value >= ThreeBytes);
  }
  std::size_t Size = 1;
  while ((Value >>= 7) != 0) {
    --Value;
    ++Size;
  }
  return Size;
}
// A copy's offset as written: from Cursor, where the applier's cursor stands,
// to From, where the copy reads.
inline uint64_t RelativeOffset(uint64_t From, uint64_t Cursor) {
  // Without a branch on the direction: the writer weighs copies either way
  // of a cursor, and mispredicts it. Back is all ones for a copy behind the
  // cursor, and the difference is then negated.
  const uint64_t Back = uint64_t{0} - static_cast<uint64_t>(From < Cursor);
  const uint64_t Magnitude = ((From - Cursor) ^ Back) - Back;
  return Magnitude << 1 | (Back & 1);
}
// The bytes an action of Length bytes takes in the patch: its number, the
// Offset (as RelativeOffset gives it) of a copy, the bytes of a TargetRead.
// The writer chooses by this cost.
std::size_t ActionCost(TAction Kind, uint64_t Length, uint64_t Offset = 0);
// Writes an action's number and, for a copy, its Offset; a TargetRead's bytes
// follow from the caller.
void PutAction(std::vector<uint8_t>& Out, TAction Kind, uint64_t Length, uint64_t Offset = 0);
// The CRC-32 of zlib and gzip (reflected polynomial 0xEDB88320).
uint32_t Crc32(std::span<const uint8_t> Bytes);
}  // namespace bps

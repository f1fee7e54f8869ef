/*
 * Applies an IPS patch to a copy of the source, walking the records in order with one cursor, so
 * that a later record overwrites what an earlier one wrote. The bytes left are checked before each
 * field is read. A refusal drops the partly patched copy and returns no bytes.
 */
#include "patch/ipspatch.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace ips;

namespace {

std::size_t BigEndianAt(std::span<const uint8_t> Patch, std::size_t Position, std::size_t Bytes) {
  std::size_t Value = 0;
  // The caller has checked that the bytes exist; 0x01, 0x02 give 0x0102, or 258.
  for (std::size_t Byte = 0; Byte < Bytes; ++Byte) Value = Value << 8 | Patch[Position + Byte];
  return Value;
}

}  // namespace

TPatchApplied ApplyIpsPatch(std::span<const uint8_t> Patch, std::span<const uint8_t> Source, uint64_t MaxTargetSize) {
  auto Refused = [](TPatchApplyRefusal Refusal) { return TPatchApplied{Refusal, {}}; };
  if (Patch.size() < sizeof Header || std::memcmp(Patch.data(), Header, sizeof Header) != 0) {
    return Refused(TPatchApplyRefusal::UnknownFormat);
  }
  if (Source.size() > MaxTargetSize) return Refused(TPatchApplyRefusal::TargetTooLarge);
  std::vector<uint8_t> Out(Source.begin(), Source.end());
  std::size_t Position = sizeof Header;
  for (;;) {
    if (Patch.size() - Position < sizeof Trailer) return Refused(TPatchApplyRefusal::Truncated);
    if (std::memcmp(Patch.data() + Position, Trailer, sizeof Trailer) == 0) break;
    if (Patch.size() - Position < RecordHeaderSize) return Refused(TPatchApplyRefusal::Truncated);
    const std::size_t Offset = BigEndianAt(Patch, Position, OffsetSize);
    std::size_t Length = BigEndianAt(Patch, Position + OffsetSize, LengthSize);
    Position += RecordHeaderSize;
    const bool IsRun = Length == 0;
    // What follows a run's header is 3 bytes, however long the run.
    const std::size_t Needed = IsRun ? LengthSize + 1 : Length;
    if (Patch.size() - Position < Needed) return Refused(TPatchApplyRefusal::Truncated);
    // A count of 0 writes nothing, yet can still lengthen the image to Offset below.
    if (IsRun) Length = BigEndianAt(Patch, Position, LengthSize);

    // Both fields are at most 24 and 16 bits: no sum here can wrap.
    if (Offset + Length > MaxTargetSize) return Refused(TPatchApplyRefusal::TargetTooLarge);
    if (Offset + Length > Out.size()) Out.resize(Offset + Length);
    // Taken only after the resize, which may reallocate and invalidate iterators.
    const auto At = Out.begin() + static_cast<std::ptrdiff_t>(Offset);
    if (IsRun) {
      std::fill_n(At, Length, Patch[Position + LengthSize]);
    } else {
      std::copy_n(Patch.begin() + static_cast<std::ptrdiff_t>(Position), Length, At);
    }
    Position += Needed;
  }
  // Position still stands at the trailer, as the loop breaks without stepping over it.
  if (Position + sizeof Trailer != Patch.size()) return Refused(TPatchApplyRefusal::TrailingData);
  return {TPatchApplyRefusal::None, std::move(Out)};
}

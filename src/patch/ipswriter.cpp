// IPS creation: the writer behind CreateIpsPatch. The format and the
// applier are in ipspatch.cpp.
#include <algorithm>
#include <cstring>
#include <vector>

#include "patch/ipspatch.h"

using namespace ips;

namespace {

constexpr std::size_t RunRecordSize = RecordHeaderSize + LengthSize + 1;  // header, count, byte
// Equal bytes between two differences cost less inside one record than a
// record header would.
constexpr std::size_t MaxMergedGap = RecordHeaderSize - 1;

class TIpsWriter {
 public:
  TIpsWriter(std::span<const uint8_t> Source, std::span<const uint8_t> Target) : FSource(Source), FTarget(Target) {}

  std::vector<uint8_t> Write() {
    FOut.assign(std::begin(Header), std::end(Header));
    const std::size_t Size = FTarget.size();
    std::size_t Position = 0;
    while (Position < Size) {
      Position = FirstDifference(Position);
      if (Position == Size) break;
      std::size_t End = Position;
      for (;;) {
        while (End < Size && Differs(End)) ++End;
        std::size_t Next = End;
        while (Next < Size && Next - End <= MaxMergedGap && !Differs(Next)) ++Next;
        if (Next == Size || Next - End > MaxMergedGap) break;
        End = Next;
      }
      PutRegion(Position, End);
      Position = End;
    }
    FOut.insert(FOut.end(), std::begin(Trailer), std::end(Trailer));
    return std::move(FOut);
  }

 private:
  // The first position from Position on where the images differ, or the
  // target's end; eight bytes at a time, as most of an image is unchanged.
  std::size_t FirstDifference(std::size_t Position) const {
    const std::size_t Common = std::min(FSource.size(), FTarget.size());
    while (Position < Common && Common - Position >= sizeof(uint64_t) &&
           std::memcmp(FSource.data() + Position, FTarget.data() + Position, sizeof(uint64_t)) == 0) {
      Position += sizeof(uint64_t);
    }
    while (Position < FTarget.size() && !Differs(Position)) ++Position;
    return Position;
  }

  bool Differs(std::size_t Position) const {
    return Position >= FSource.size() || FSource[Position] != FTarget[Position];
  }

  // The bytes of [Begin, End), with a run record for each run that costs less
  // than its bytes plus the header of the literal record it splits.
  void PutRegion(std::size_t Begin, std::size_t End) {
    std::size_t LiteralStart = Begin;
    for (std::size_t Position = Begin; Position < End;) {
      std::size_t RunEnd = Position + 1;
      while (RunEnd < End && FTarget[RunEnd] == FTarget[Position]) ++RunEnd;
      const bool Before = Position > LiteralStart;
      const bool After = RunEnd < End;
      std::size_t Cost = RunRecordSize;
      if (Before && After) Cost += RecordHeaderSize;
      if (!Before && !After) Cost -= RecordHeaderSize;
      if (RunEnd - Position > Cost) {
        PutLiteral(LiteralStart, Position);
        PutRun(Position, RunEnd);
        LiteralStart = RunEnd;
      }
      Position = RunEnd;
    }
    PutLiteral(LiteralStart, End);
  }

  void PutLiteral(std::size_t Begin, std::size_t End) {
    while (Begin < End) {
      std::size_t Start = Begin;
      if (Start == EofOffset) --Start;  // the byte before is the target's too
      const std::size_t Length = std::min(End - Start, MaxRecordLength);
      PutHeader(Start, Length);
      FOut.insert(FOut.end(), FTarget.begin() + static_cast<std::ptrdiff_t>(Start),
                  FTarget.begin() + static_cast<std::ptrdiff_t>(Start + Length));
      Begin = Start + Length;
    }
  }

  void PutRun(std::size_t Begin, std::size_t End) {
    while (Begin < End) {
      if (Begin == EofOffset) {  // its first byte goes with the byte before
        PutLiteral(Begin - 1, Begin + 1);
        ++Begin;
        continue;
      }
      const std::size_t Count = std::min(End - Begin, MaxRecordLength);
      PutHeader(Begin, 0);
      PutBigEndian(Count, LengthSize);
      FOut.push_back(FTarget[Begin]);
      Begin += Count;
    }
  }

  void PutHeader(std::size_t Offset, std::size_t Length) {
    PutBigEndian(Offset, OffsetSize);
    PutBigEndian(Length, LengthSize);
  }

  void PutBigEndian(std::size_t Value, std::size_t Bytes) {
    for (std::size_t Byte = Bytes; Byte-- > 0;) FOut.push_back(static_cast<uint8_t>(Value >> (8 * Byte)));
  }

  std::span<const uint8_t> FSource;
  std::span<const uint8_t> FTarget;
  std::vector<uint8_t> FOut;  // the patch so far
};

}  // namespace

TPatchOutcome CreateIpsPatch(std::span<const uint8_t> Source, std::span<const uint8_t> Target) {
  TPatchOutcome Outcome;
  Outcome.Format = TPatchFormat::Ips;
  if (Target.size() > MaxImageSize) {
    Outcome.Refusal = TPatchRefusal::TooLargeForIps;
    Outcome.Size = Target.size();
    Outcome.Limit = MaxImageSize;
  } else if (Target.size() < Source.size()) {
    Outcome.Refusal = TPatchRefusal::ShrinksForIps;
    Outcome.Size = Target.size();
    Outcome.Limit = Source.size();
  } else {
    Outcome.Bytes = TIpsWriter(Source, Target).Write();
  }
  return Outcome;
}

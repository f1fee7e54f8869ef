// Decoding arbitrary bytes, with an arbitrary readable length and room.
//
// Input:
//   bytes 0-1  how many bytes at the end of the stream are not readable
//              (little-endian; more than there are makes none readable)
//   bytes 2-3  the destination's room minus the unpacked size that the stream
//              announces (signed little-endian; room below 0 is 0)
//   bytes 4..  the stream
//
// The source and the destination are heap buffers of exactly the readable
// length and the room, so that AddressSanitizer sees any access outside them.
// Each result is compared with a model decoder written here for clarity
// instead of speed (it keeps the whole output and finds a window slot's byte
// in it, and it says exactly where the readable bytes run out): the unpacked
// size returned, the bytes consumed (made even, never past the readable
// ones), which status is reported (cut short, or the result does not fit),
// every byte written (the last reference's overrun included, as far as there
// is room) and that nothing else in the destination changes. The stream is
// decoded twice, the second time with the window the first left behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzzsupport.h"
#include "codec/ucompressor.h"

namespace {

// Fills the destination before a call: bytes past the output must keep it.
constexpr uint8_t Untouched = 0xEE;

constexpr unsigned SizeWordLength = 2;
constexpr unsigned ReferenceLength = 2;
constexpr unsigned LengthCodeShift = 12;

struct TModelResult {
  uint16_t Size = 0;        // the unpacked size, 0 when the size word is not readable
  bool CutShort = false;    // an item (or the size word) needed bytes beyond the source
  std::size_t Read = 0;     // bytes taken from the source
  TBytes Output;            // every byte produced, the last reference's overrun included
};

// Slot Slot of the ring window, at the time the output has reached its present
// length: the latest output byte whose index is Slot modulo the window size,
// or 0 while none has been produced there.
uint8_t SlotContent(const TBytes& Output, std::size_t Slot) {
  if (Slot >= Output.size()) return 0;
  const std::size_t Latest = Slot + (Output.size() - 1 - Slot) / WindowSize * WindowSize;
  return Output[Latest];
}

TModelResult ModelDecode(std::span<const uint8_t> Src) {
  TModelResult Model;
  std::size_t Pos = 0;
  const auto Readable = [&](std::size_t Count) { return Count <= Src.size() - Pos; };
  const auto CutShort = [&] {
    Model.CutShort = true;
    Model.Read = Src.size();
    return Model;
  };

  if (!Readable(SizeWordLength)) return CutShort();
  Model.Size = static_cast<uint16_t>(Src[0] | Src[1] << 8);
  Pos = SizeWordLength;

  unsigned Flags = 0;
  unsigned FlagsLeft = 0;
  while (Model.Output.size() < Model.Size) {
    if (FlagsLeft == 0) {
      if (!Readable(1)) return CutShort();
      Flags = Src[Pos++];
      FlagsLeft = FlagBitsPerByte;
    }
    const bool Literal = (Flags & 1) != 0;
    Flags >>= 1;
    --FlagsLeft;

    if (Literal) {
      if (!Readable(1)) return CutShort();
      Model.Output.push_back(Src[Pos++]);
    } else {
      if (!Readable(ReferenceLength)) return CutShort();
      const unsigned Word = Src[Pos] | Src[Pos + 1] << 8;
      Pos += ReferenceLength;
      const std::size_t Slot = Word % WindowSize;
      const unsigned Length = (Word >> LengthCodeShift) + MinMatch;
      for (unsigned i = 0; i < Length; ++i) Model.Output.push_back(SlotContent(Model.Output, (Slot + i) % WindowSize));
    }
  }
  Model.Read = Pos;
  return Model;
}

void CheckDecode(const TBytes& Src, std::size_t Room, const TModelResult& Model) {
  TBytes Dst(Room, Untouched);
  int32_t Consumed = -1;
  TCompressor Compressor;
  const uint16_t Result = Compressor.Decompress(Src.data(), Src.size(), Dst.data(), Dst.size(), Consumed);
  const TCodecStatus Status = Compressor.Status();

  FUZZ_CHECK(Result == Model.Size);
  FUZZ_CHECK(Consumed >= 0 && Consumed % 2 == 0);
  FUZZ_CHECK((Status == TCodecStatus::SourceCutShort) == Model.CutShort);
  FUZZ_CHECK((Status == TCodecStatus::DestinationFull) == (!Model.CutShort && Model.Size > Room));
  // A count made even for the pad byte, which may lie beyond what is readable.
  const std::size_t Read = Model.CutShort ? Src.size() : Model.Read;
  const std::size_t Expected = Read + Read % 2;
  FUZZ_CHECK(static_cast<std::size_t>(Consumed) == Expected);

  // Everything produced that has room is kept, overrun included; nothing else is written.
  const std::size_t Kept = std::min(Model.Output.size(), Dst.size());
  FUZZ_CHECK(std::equal(Model.Output.begin(), Model.Output.begin() + Kept, Dst.begin()));
  const TBytes Unwritten(Dst.size() - Kept, Untouched);
  FUZZ_CHECK(std::equal(Unwritten.begin(), Unwritten.end(), Dst.begin() + Kept));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  const std::size_t Unreadable = Input.Word();
  const int RoomBeyondSize = Input.SignedWord();
  const std::span<const uint8_t> Stream = Input.Rest();

  const std::size_t Readable = Stream.size() - std::min(Unreadable, Stream.size());
  const TBytes Src(Stream.begin(), Stream.begin() + Readable);
  const int Announced = Readable >= SizeWordLength ? Src[0] | Src[1] << 8 : 0;
  const auto Room = static_cast<std::size_t>(std::max(0, Announced + RoomBeyondSize));

  const TModelResult Model = ModelDecode(Src);
  // Twice: the second decode starts with the window the first one left, which
  // it must clear.
  CheckDecode(Src, Room, Model);
  CheckDecode(Src, Room, Model);
  return 0;
}

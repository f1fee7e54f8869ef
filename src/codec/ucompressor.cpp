// The archive codec: stream reader and writer, the ring window and the
// exhaustive match search. The stream format is described in ucompressor.h.
#include "codec/ucompressor.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "codec/matchfinder.h"
#include "codec/streamwords.h"

namespace {

// The one ring window, shared by both directions and cleared at the start of
// every operation that reads it (the fast search does not).
uint8_t Window[WindowSize];

// Compress: the next input byte to encode, the first byte of the lookahead.
// FindMatch reads the lookahead through it.
const uint8_t* MatchSource = nullptr;

// The exact fast search behind TMatchSearch::Fast; static like the window.
TFastMatchFinder FastFinder;

void ClearWindow() { std::memset(Window, 0, sizeof Window); }

// The stream Compress writes, kept in locals while it runs: as members of
// the compressor they were loaded again after every byte stored through the
// destination, which may alias them. A byte without room is dropped but
// still counted: Compress judges the length at the end.
struct TStreamWriter {
  uint8_t* Dst;
  std::size_t Limit;      // writable bytes
  std::size_t Pos = 0;    // index of the next byte
  std::size_t FlagPos = 0;  // index reserved for the flag byte being built
  unsigned Flags = 0;     // the flag byte being built
  unsigned FreeBits = 0;  // its bit places left

  void Byte(uint8_t b) {
    if (Pos < Limit) Dst[Pos] = b;
    ++Pos;
  }
  // Reserves the place of the first flag byte, after the size word.
  void BeginFlags() {
    FlagPos = Pos++;
    FreeBits = FlagBitsPerByte;
  }
  void FlushFlags() {
    if (FlagPos < Limit) Dst[FlagPos] = static_cast<uint8_t>(Flags);
    FlagPos = Pos++;  // the place of the next flag byte, filled when that one is complete
    Flags = 0;
  }
  // Flag bits are taken least significant first.
  void Bit(unsigned Bit) {
    if (FreeBits == 0) {
      FreeBits = FlagBitsPerByte;
      FlushFlags();
    }
    Flags |= Bit << (FlagBitsPerByte - FreeBits);
    --FreeBits;
  }
};

// Stores Count bytes (at most MaxMatch) in the slots from w on, wrapping
// past slot 4095. A plain loop: a library copy costs more at these lengths.
void StoreInWindow(unsigned w, const uint8_t* Bytes, unsigned Count) {
  for (unsigned i = 0; i < Count; ++i) Window[(w + i) & WindowMask] = Bytes[i];
}

// The exhaustive longest-match search at write position w with n lookahead
// bytes at MatchSource, over the ring window: slots are taken in the order
// w, w-1, ..., w-4095; a longer or equally long match replaces the best so
// far; the first match of MaxMatch ends the search. Position 0 and Length 0
// when no slot matches a single byte. It reads MatchSource, which only
// Compress sets, so it is called only inside a Compress with
// TMatchSearch::Exhaustive.
TReference FindMatch(uint16_t w, unsigned n) {
  n = std::min(n, MaxMatch);
  TReference best{0, 0};
  for (unsigned d = 0; d < WindowSize; ++d) {
    const unsigned c = (w - d) & WindowMask;
    unsigned length = 0;
    while (length < n) {
      // With 1 <= d <= length the byte compared is one this reference itself
      // will have produced; otherwise it is the slot as it is now.
      const uint8_t expected =
          (d >= 1 && d <= length) ? MatchSource[length - d] : Window[(c + length) & WindowMask];
      if (MatchSource[length] != expected) break;
      ++length;
    }
    if (length == 0) continue;
    if (length >= best.Length) best = {static_cast<uint16_t>(c), static_cast<uint8_t>(length)};
    if (length == MaxMatch) break;
  }
  return best;
}

}  // namespace

TCompressor::TCompressor(TMatchSearch Search) : FSearch(Search) {}

uint8_t TCompressor::ReadByte() {
  if (FSrcPos >= FSrcLimit) {
    FStatus = TCodecStatus::SourceCutShort;
    return 0;
  }
  return FSrc[FSrcPos++];
}

void TCompressor::WriteByte(uint8_t b) {
  // A byte without room is dropped but still counted: Decompress keeps going
  // to find where the stream ends.
  if (FDstPos < FDstLimit) FDst[FDstPos] = b;
  ++FDstPos;
}

int TCompressor::ReadBit() {
  if (--FBitCount < 0) {
    FBitCount = FlagBitsPerByte - 1;
    FBitBuf = ReadByte();
  }
  const int bit = FBitBuf & 1;
  FBitBuf >>= 1;
  return bit;
}

TReference TCompressor::ReadReference() {
  const unsigned b0 = ReadByte();
  const unsigned b1 = ReadByte();
  const unsigned word = b0 | (b1 << 8);
  return {static_cast<uint16_t>(word & WindowMask), static_cast<uint8_t>(word >> LengthCodeShift)};
}

uint16_t TCompressor::Decompress(const uint8_t* Src, std::size_t SrcLen, uint8_t* Dst,
                                 std::size_t DstCapacity, int32_t& Consumed) {
  FSrc = Src;
  FSrcPos = 0;
  FSrcLimit = SrcLen;
  FDst = Dst;
  FDstPos = 0;
  FDstLimit = DstCapacity;
  FBitBuf = 0;
  FBitCount = 0;  // the first ReadBit loads the flag byte at index 2
  FStatus = TCodecStatus::Ok;

  const unsigned sizeLow = ReadByte();
  const unsigned sizeHigh = ReadByte();
  const uint16_t size = FStatus == TCodecStatus::Ok ? static_cast<uint16_t>(sizeLow | (sizeHigh << 8)) : 0;

  ClearWindow();
  unsigned w = 0;
  // The size is tested before each item only: the last reference may run up
  // to DecodeOverrun bytes past it.
  while (FDstPos < size) {
    const int bit = ReadBit();
    if (FStatus != TCodecStatus::Ok) break;
    if (bit == 1) {
      const uint8_t c = ReadByte();
      if (FStatus != TCodecStatus::Ok) break;
      WriteByte(c);
      Window[w] = c;
      w = (w + 1) & WindowMask;
    } else {
      const TReference ref = ReadReference();
      if (FStatus != TCodecStatus::Ok) break;
      const unsigned length = ref.Length + MinMatch;
      // One byte at a time, each slot read just before the next is written:
      // a reference reaching into the slots it writes repeats fresh bytes.
      for (unsigned i = 0; i < length; ++i) {
        const uint8_t c = Window[(ref.Position + i) & WindowMask];
        Window[(w + i) & WindowMask] = c;
        WriteByte(c);
      }
      w = (w + length) & WindowMask;
    }
  }

  // Archives of odd length are stored with a pad byte, hence the even count.
  // It is a count only: the pad byte is counted, never read, so it may lie
  // beyond SrcLen.
  Consumed = static_cast<int32_t>(FSrcPos + (FSrcPos & 1u));
  if (FStatus == TCodecStatus::Ok && size > DstCapacity) FStatus = TCodecStatus::DestinationFull;
  return size;
}

uint16_t TCompressor::Compress(const uint8_t* Src, uint8_t* Dst, uint16_t Len, std::size_t DstCapacity) {
  const std::size_t length = Encode(Src, Dst, Len, std::min(DstCapacity, MaxStreamLength), true);
  if (FStatus != TCodecStatus::Ok) return 0;
  return static_cast<uint16_t>(length);
}

std::size_t GreedyStreamLength(std::span<const uint8_t> Data) {
  if (Data.size() > MaxUnpackedSize) throw std::length_error("data longer than a stream can describe");
  // Nothing is written with no room: only the length is counted.
  TCompressor compressor;
  return compressor.Encode(Data.data(), nullptr, static_cast<uint16_t>(Data.size()), 0, false);
}

std::size_t TCompressor::Encode(const uint8_t* Src, uint8_t* Dst, uint16_t Len, std::size_t DstLimit,
                                bool StopPastLimit) {
  FStatus = TCodecStatus::Ok;
  TStreamWriter out{Dst, DstLimit};
  PutWord(Len, [&out](uint8_t b) { out.Byte(b); });
  if (Len == 0) {
    // Empty data: the stream is the size word 00 00 alone.
    if (DstLimit < 2) FStatus = TCodecStatus::DestinationFull;
    return 2;
  }
  out.BeginFlags();

  // Only the exhaustive search reads the ring window; the fast one keeps
  // the input whole behind its zero bytes.
  const bool fast = FSearch == TMatchSearch::Fast;
  if (fast) {
    FastFinder.Begin(Src, Len);
  } else {
    ClearWindow();
  }
  unsigned w = 0;

  // The next byte to encode, the first of the lookahead, and the bytes left
  // from it on; the lookahead is at most MaxMatch of them.
  const uint8_t* source = Src;
  std::size_t left = Len;
  while (left > 0) {
    const auto n = static_cast<unsigned>(std::min<std::size_t>(left, MaxMatch));
    TReference match;
    if (fast) {
      match = FastFinder.Find(static_cast<std::size_t>(source - Src), n);
    } else {
      MatchSource = source;
      match = FindMatch(static_cast<uint16_t>(w), n);
    }
    unsigned length = match.Length;
    if (length < MinMatch) {
      out.Bit(1);
      out.Byte(*source);
      if (!fast) Window[w] = *source;
      length = 1;
    } else {
      out.Bit(0);
      PutWord(ReferenceWord(match.Position, length - MinMatch), [&out](uint8_t b) { out.Byte(b); });
      if (!fast) StoreInWindow(w, source, length);
    }
    w = (w + length) & WindowMask;
    source += length;
    left -= length;

    // Pos counts every byte the stream will have so far, the reserved flag
    // place included, and only grows: once past the limit, stop.
    if (StopPastLimit && out.Pos > DstLimit) break;
  }
  // The stream's length: every byte so far, the place of the last flag byte
  // included (its group holds at least one item).
  const std::size_t length = out.Pos;
  if (length > DstLimit) {
    FStatus = TCodecStatus::DestinationFull;
    return length;
  }

  // The last flag byte goes to its place; the place this call reserves after
  // it is not part of the stream and is never written.
  out.FlushFlags();
  return length;
}

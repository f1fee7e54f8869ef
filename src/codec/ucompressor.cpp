// The archive codec: stream reader and writer, the ring window and the
// exhaustive match search. The stream format is described in ucompressor.h.
#include "codec/ucompressor.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "codec/matchfinder.h"
#include "codec/streamwords.h"

namespace {

// The ring window, shared by both directions and cleared at the start of
// every operation that reads it (the fast search does not). One for each
// thread, so that streams unpack side by side (4 KiB a thread).
thread_local uint8_t Window[WindowSize];

// Compress: the next input byte to encode, the first byte of the lookahead.
// FindMatch reads the lookahead through it.
const uint8_t* MatchSource = nullptr;

// The exact fast search behind TMatchSearch::Fast; static like the window.
TFastMatchFinder FastFinder;

void ClearWindow() { std::memset(Window, 0, sizeof Window); }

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

void TCompressor::WriteByte(uint8_t b) {
  // A byte without room is dropped but still counted: Compress judges the
  // length at the end.
  if (FDstPos < FDstLimit) FDst[FDstPos] = b;
  ++FDstPos;
}

void TCompressor::FlushFlags() {
  if (FFlagPos < FDstLimit) FDst[FFlagPos] = FBitBuf;
  FFlagPos = FDstPos;
  ++FDstPos;  // the place of the next flag byte, filled when that one is complete
  FBitBuf = 0;
}

void TCompressor::WriteBit(int bit) {
  if (FBitCount == 0) {
    FBitCount = FlagBitsPerByte;
    FlushFlags();
  }
  FBitBuf |= static_cast<uint8_t>(static_cast<unsigned>(bit) << (FlagBitsPerByte - static_cast<unsigned>(FBitCount)));
  --FBitCount;
}

void TCompressor::WriteReference(uint16_t position, uint8_t lengthCode) {
  PutWord(ReferenceWord(position, lengthCode), [this](uint8_t b) { WriteByte(b); });
}

uint16_t TCompressor::Decompress(const uint8_t* Src, std::size_t SrcLen, uint8_t* Dst,
                                 std::size_t DstCapacity, int32_t& Consumed) {
  // The reader's state is kept in locals rather than in the members the
  // encoder uses: a byte stored through Dst or into the window may alias a
  // member, which would then be stored and read again around every byte.
  std::size_t srcPos = 0;
  bool cutShort = false;
  // A byte beyond SrcLen reads as 0 and marks the stream cut short.
  const auto readByte = [&]() -> unsigned {
    if (srcPos >= SrcLen) {
      cutShort = true;
      return 0;
    }
    return Src[srcPos++];
  };
  std::size_t dstPos = 0;
  // A byte without room is dropped but still counted, so that the stream is
  // read to its end.
  const auto writeByte = [&](uint8_t c) {
    if (dstPos < DstCapacity) Dst[dstPos] = c;
    ++dstPos;
  };

  const unsigned sizeLow = readByte();
  const unsigned sizeHigh = readByte();
  const uint16_t size = cutShort ? 0 : static_cast<uint16_t>(sizeLow | (sizeHigh << 8));

  ClearWindow();
  uint8_t* const window = Window;
  unsigned w = 0;
  unsigned flags = 0;    // the flag byte being consumed, its next bit lowest
  int flagsLeft = 0;     // its bits not consumed yet; the first item loads the byte at index 2
  // The size is tested before each item only: the last reference may run up
  // to DecodeOverrun bytes past it.
  while (dstPos < size) {
    if (--flagsLeft < 0) {
      flagsLeft = FlagBitsPerByte - 1;
      flags = readByte();
      if (cutShort) break;
    }
    const unsigned bit = flags & 1;
    flags >>= 1;
    if (bit == 1) {
      const auto c = static_cast<uint8_t>(readByte());
      if (cutShort) break;
      writeByte(c);
      window[w] = c;
      w = (w + 1) & WindowMask;
    } else {
      const unsigned b0 = readByte();
      const unsigned b1 = readByte();
      if (cutShort) break;
      const unsigned word = b0 | (b1 << 8);
      const unsigned position = word & WindowMask;
      const unsigned length = (word >> LengthCodeShift) + MinMatch;
      // One byte at a time, each slot read just before the next is written:
      // a reference reaching into the slots it writes repeats fresh bytes.
      for (unsigned i = 0; i < length; ++i) {
        const uint8_t c = window[(position + i) & WindowMask];
        window[(w + i) & WindowMask] = c;
        writeByte(c);
      }
      w = (w + length) & WindowMask;
    }
  }

  // Archives of odd length are stored with a pad byte, hence the even count.
  // It is a count only: the pad byte is counted, never read, so it may lie
  // beyond SrcLen.
  Consumed = static_cast<int32_t>(srcPos + (srcPos & 1u));
  FStatus = cutShort              ? TCodecStatus::SourceCutShort
            : size > DstCapacity ? TCodecStatus::DestinationFull
                                 : TCodecStatus::Ok;
  return size;
}

uint16_t TCompressor::Compress(const uint8_t* Src, uint8_t* Dst, uint16_t Len, std::size_t DstCapacity) {
  const std::size_t length = Encode(Src, Dst, Len, std::min(DstCapacity, MaxStreamLength), true);
  if (FStatus != TCodecStatus::Ok) return 0;
  return static_cast<uint16_t>(length);
}

std::size_t GreedyStreamLength(std::span<const uint8_t> Data) {
  // Nothing is written with no room: only the length is counted.
  return GreedyStreamInto(Data, {});
}

std::size_t GreedyStreamInto(std::span<const uint8_t> Data, std::span<uint8_t> Dst) {
  if (Data.size() > MaxUnpackedSize) throw std::length_error("data longer than a stream can describe");
  TCompressor compressor;
  return compressor.Encode(Data.data(), Dst.data(), static_cast<uint16_t>(Data.size()),
                           std::min(Dst.size(), MaxStreamLength), false);
}

std::size_t TCompressor::Encode(const uint8_t* Src, uint8_t* Dst, uint16_t Len, std::size_t DstLimit,
                                bool StopPastLimit) {
  FSrc = Src;
  FDst = Dst;
  FDstPos = 0;
  FDstLimit = DstLimit;
  FSrcLeft = Len;
  FStatus = TCodecStatus::Ok;

  PutWord(Len, [this](uint8_t b) { WriteByte(b); });
  FFlagPos = 2;  // reserved for the first flag byte
  FDstPos = 3;
  FBitCount = FlagBitsPerByte;
  FBitBuf = 0;

  // Only the exhaustive search reads the ring window; the fast one keeps
  // the input whole behind its zero bytes.
  const bool fast = FSearch == TMatchSearch::Fast;
  if (!fast) ClearWindow();
  unsigned w = 0;

  // The lookahead: n bytes available to the next item, at most MaxMatch.
  unsigned n = 0;
  while (FSrcLeft > 0 && n < MaxMatch) {
    ++n;
    --FSrcLeft;
  }
  MatchSource = Src;
  if (n == 0) {
    // Empty data: the stream is the size word 00 00 alone.
    if (FDstLimit < 2) FStatus = TCodecStatus::DestinationFull;
    return 2;
  }

  if (fast) FastFinder.Begin(Src, Len);
  while (n > 0) {
    const TReference match = fast ? FastFinder.Find(static_cast<std::size_t>(MatchSource - Src), n)
                                  : FindMatch(static_cast<uint16_t>(w), n);
    unsigned length = match.Length;
    if (length < MinMatch) {
      WriteBit(1);
      WriteByte(*MatchSource);
      if (!fast) Window[w] = *MatchSource;
      length = 1;
    } else {
      WriteBit(0);
      WriteReference(match.Position, static_cast<uint8_t>(length - MinMatch));
      if (!fast) StoreInWindow(w, MatchSource, length);
    }
    w = (w + length) & WindowMask;
    MatchSource += length;

    // Top the lookahead up from the input while it lasts, else let it shrink.
    const unsigned refill = std::min<unsigned>(length, static_cast<unsigned>(FSrcLeft));
    FSrcLeft -= static_cast<int32_t>(refill);
    n -= length - refill;

    // FDstPos counts every byte the stream will have so far, the reserved
    // flag place included, and only grows: once past the limit, stop.
    if (StopPastLimit && FDstPos > FDstLimit) break;
  }
  // The stream's length: every byte so far, the place of the last flag byte
  // included (its group holds at least one item).
  const std::size_t length = FDstPos;
  if (length > FDstLimit) {
    FStatus = TCodecStatus::DestinationFull;
    return length;
  }

  // The last flag byte goes to its place; the place this call reserves after
  // it is not part of the stream and is never written.
  FlushFlags();
  return length;
}

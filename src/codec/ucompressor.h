// The archive codec: an LZSS scheme with a 4096-byte ring window.
//
// Stream format (at most 65535 bytes):
//
//   bytes 0-1  unpacked size S, little-endian, 0..65535
//   bytes 2..  groups: one flag byte, then up to eight items. Flag bits are
//              taken least significant first, one per item:
//                1  literal: one byte, copied to the output
//                0  reference: two bytes B0 B1, W = B0 + 256*B1
//                     bits 0-11   absolute slot of the ring window (0..4095),
//                                 not a distance back
//                     bits 12-15  length code; the copy is code + 3 bytes
//
// There is no end marker: decoding stops once S bytes have been produced,
// tested before each item, never inside one, so the last reference may run
// up to MaxMatch - 1 bytes past S.
//
// Ring window: at the start of every operation all slots are 0x00 and the
// write position is 0; every byte produced goes into the slot at the write
// position, which then advances by one (mod 4096). A reference is copied one
// byte at a time, each slot read just before the next is written, so a
// reference reaching into the bytes it is writing repeats them.
//
// Safety contract: Decompress never reads outside [Src, Src + SrcLen) nor
// writes outside [Dst, Dst + DstCapacity); Compress never writes outside
// [Dst, Dst + DstCapacity) and never reads past Src + Len. Running out of
// source ("the stream is cut short") and running out of room ("the result
// does not fit") are reported apart through Status().
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t WindowSize = 4096;     // slots of the ring window
inline constexpr std::size_t WindowMask = WindowSize - 1;
inline constexpr unsigned MinMatch = 3;             // length code 0
inline constexpr unsigned MaxMatch = 18;            // length code 15
inline constexpr unsigned FlagBitsPerByte = 8;
inline constexpr std::size_t MaxStreamLength = 65535;  // 16-bit positions and size
inline constexpr std::size_t MaxUnpackedSize = 65535;  // the 16-bit size word

// The last reference may carry the output this far beyond the unpacked size.
inline constexpr std::size_t DecodeOverrun = MaxMatch - 1;

// Longest stream Compress can make of n bytes: the size word, every item a
// literal, and one flag byte per eight items.
constexpr std::size_t WorstCaseStreamLength(std::size_t n) {
  return 2 + n + (n + FlagBitsPerByte - 1) / FlagBitsPerByte;
}

// Every input up to this length fits in a stream: WorstCaseStreamLength(58251) == 65535.
inline constexpr std::size_t MaxAlwaysFittingInput = 58251;
static_assert(WorstCaseStreamLength(MaxAlwaysFittingInput) == MaxStreamLength);

// A reference as read from a stream (Length = the length code) or as found by
// the match search (Length = the match length, 0..18).
struct TReference {
  uint16_t Position;  // window slot, 0..4095
  uint8_t Length;
};

enum class TCodecStatus {
  Ok,
  SourceCutShort,   // Decompress: the stream needs bytes beyond SrcLen
  DestinationFull,  // Decompress: S > DstCapacity; Compress: the stream does not fit
};

// Which match search Compress uses. Both give the same stream for every
// input; the exhaustive one is kept as the reference the fast one is tested
// and measured against.
enum class TMatchSearch { Fast, Exhaustive };

// Every call sets all the fields it uses, so nothing carries over from one
// call to the next. The ring window is a single module-level array, so only
// one operation may run at a time in the process.
class TCompressor {
 public:
  explicit TCompressor(TMatchSearch Search = TMatchSearch::Fast);

  // Unpacks the stream at Src into Dst and returns its unpacked size S (0 when
  // fewer than two source bytes are readable). Dst receives the decoded bytes
  // in its first S bytes; give it S + DecodeOverrun bytes of room to keep the
  // overrun of the last reference too (bytes beyond DstCapacity are dropped).
  // Consumed: the stream bytes read, size word included, made even to match
  // the pad byte that follows data of odd length. It is a count, always even:
  // the pad byte is counted but never read, so Consumed may be SrcLen + 1.
  // Status(): SourceCutShort when the stream ran past SrcLen: decoding stops at
  // the first item whose bytes are not all there (the output is then
  // incomplete, and Consumed is SrcLen made even); otherwise DestinationFull
  // when S > DstCapacity (the whole stream is still read, so Consumed is right).
  uint16_t Decompress(const uint8_t* Src, std::size_t SrcLen, uint8_t* Dst,
                      std::size_t DstCapacity, int32_t& Consumed);

  // Packs Len bytes of Src into a stream at Dst and returns the stream's length,
  // size word and flag bytes included; 2 for Len == 0 (the size word 00 00
  // alone, a stream like any other).
  // The encoder is greedy: at each position the longest match over the whole
  // window, written as a reference when it is 3 bytes or longer. When the
  // stream would exceed MaxStreamLength or DstCapacity, nothing is written past
  // either, the result is 0 and Status() is DestinationFull.
  uint16_t Compress(const uint8_t* Src, uint8_t* Dst, uint16_t Len, std::size_t DstCapacity);

  TCodecStatus Status() const { return FStatus; }

 private:
  friend std::size_t GreedyStreamInto(std::span<const uint8_t> Data, std::span<uint8_t> Dst);

  // Compress's encoder: writes what fits in DstLimit bytes and returns the
  // stream's length (2 for empty data), setting DestinationFull when it
  // exceeds DstLimit. With StopPastLimit it stops as soon as the stream is
  // known to be too long, and the length is then only a part.
  std::size_t Encode(const uint8_t* Src, uint8_t* Dst, uint16_t Len, std::size_t DstLimit, bool StopPastLimit);
  void WriteByte(uint8_t b);
  void FlushFlags();
  void WriteBit(int bit);
  void WriteReference(uint16_t position, uint8_t lengthCode);

  const uint8_t* FSrc = nullptr;  // encoding: the first byte of the data
  uint8_t* FDst = nullptr;        // first destination byte
  uint32_t FDstPos = 0;    // index in FDst of the next byte to write
  uint8_t FBitBuf = 0;     // encoding: flag byte being built
  int32_t FBitCount = 0;   // encoding: free bit places left in FBitBuf
  uint32_t FFlagPos = 0;   // encoding: index in FDst reserved for the flag byte being built
  int32_t FSrcLeft = 0;    // encoding: input bytes not yet taken into the lookahead

  // Positions are kept wider than the format's 16 bits so that its limits are
  // checked against these bounds instead of silently wrapping.
  std::size_t FDstLimit = 0;  // writable destination bytes (encoding: at most MaxStreamLength)
  TMatchSearch FSearch;       // encoding: which match search Compress uses
  TCodecStatus FStatus = TCodecStatus::Ok;  // outcome of the last operation
};

// The length of the stream Compress (fast search) makes of Data, counted in
// full also when it exceeds MaxStreamLength and Compress refuses it, so a
// caller can say by how much it misses; 2 for empty data, as Compress gives.
// Data longer than MaxUnpackedSize throws std::length_error.
std::size_t GreedyStreamLength(std::span<const uint8_t> Data);

// The same length from the same single encoding that writes the stream into
// Dst: whole when the length is at most Dst's size and MaxStreamLength, the
// stream Compress makes; otherwise Dst holds only a part of it (nothing is
// written past either limit). A caller that needs the stream, or by how much
// it misses, encodes once.
std::size_t GreedyStreamInto(std::span<const uint8_t> Data, std::span<uint8_t> Dst);

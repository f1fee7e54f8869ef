// One Compress or Decompress call between exactly-sized buffers, so that any
// access outside them is caught (by AddressSanitizer in the sanitizer build),
// and bytes the codec must leave alone are seen to keep a sentinel value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "codec/ucompressor.h"
#include "support/testbytes.h"

namespace codecrun {

using testbytes::TBytes;

// Fills the destination before a call: bytes still holding it were not written.
inline constexpr uint8_t Untouched = 0xEE;

inline std::size_t MadeEven(std::size_t n) { return n + (n & 1); }

struct TCompressed {
  uint16_t Result = 0;
  TCodecStatus Status = TCodecStatus::Ok;
  TBytes Buffer;  // the whole destination, DstCapacity bytes
  // The stream as Compress reported it: the first Result bytes.
  TBytes Stream() const { return TBytes(Buffer.begin(), Buffer.begin() + Result); }
};

inline TCompressed RunCompress(const TBytes& Data, TMatchSearch Search, std::size_t DstCapacity) {
  const TBytes src(Data);  // exactly Len bytes
  TCompressed out;
  out.Buffer.assign(DstCapacity, Untouched);
  TCompressor compressor(Search);
  out.Result = compressor.Compress(src.data(), out.Buffer.data(), static_cast<uint16_t>(src.size()),
                                   out.Buffer.size());
  out.Status = compressor.Status();
  return out;
}

// With room for the longest stream any input of that length can give.
inline TCompressed RunCompress(const TBytes& Data, TMatchSearch Search) {
  return RunCompress(Data, Search, WorstCaseStreamLength(Data.size()));
}

struct TDecompressed {
  uint16_t Result = 0;
  int32_t Consumed = -1;
  TCodecStatus Status = TCodecStatus::Ok;
  TBytes Buffer;  // the whole destination, DstCapacity bytes
  TBytes Output() const { return TBytes(Buffer.begin(), Buffer.begin() + std::min<std::size_t>(Result, Buffer.size())); }
};

inline TDecompressed RunDecompress(const TBytes& Source, std::size_t DstCapacity) {
  const TBytes src(Source);  // exactly SrcLen bytes
  TDecompressed out;
  out.Buffer.assign(DstCapacity, Untouched);
  TCompressor compressor;
  out.Result = compressor.Decompress(src.data(), src.size(), out.Buffer.data(), out.Buffer.size(), out.Consumed);
  out.Status = compressor.Status();
  return out;
}

// The stream as an archive stores it: with a pad byte after odd lengths.
inline TBytes WithPadByte(TBytes Stream) {
  if (Stream.size() % 2 != 0) Stream.push_back(0x00);
  return Stream;
}

}  // namespace codecrun

inline std::ostream& operator<<(std::ostream& os, TCodecStatus Status) {
  switch (Status) {
    case TCodecStatus::Ok: return os << "Ok";
    case TCodecStatus::SourceCutShort: return os << "SourceCutShort";
    case TCodecStatus::DestinationFull: return os << "DestinationFull";
  }
  return os << "TCodecStatus(" << static_cast<int>(Status) << ")";
}

inline const char* SearchName(TMatchSearch Search) {
  return Search == TMatchSearch::Fast ? "Fast" : "Exhaustive";
}

inline void PrintTo(TMatchSearch Search, std::ostream* os) { *os << SearchName(Search); }

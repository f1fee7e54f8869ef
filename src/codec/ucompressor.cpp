// The archive codec's stream reader; the writer is streamencoder.cpp. The
// stream format is described in ucompressor.h.
#include "codec/ucompressor.h"

#include <cstring>

#include "codec/streamwords.h"

namespace {

// The ring window, cleared at the start of every stream read. One for each
// thread, so that streams unpack side by side (4 KiB a thread).
thread_local uint8_t Window[WindowSize];

void ClearWindow() { std::memset(Window, 0, sizeof Window); }

}  // namespace

TCompressor::TCompressor(TMatchSearch Search) : FSearch(Search) {}

uint8_t TCompressor::ReadByte() {
  if (FSrcPos >= FSrcLimit) {
    FStatus = TCodecStatus::SourceCutShort;
    return 0;
  }
  return FSrc[FSrcPos++];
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


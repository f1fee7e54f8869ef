// The two 16-bit words of a stream as ucompressor.h describes them: the size
// word that opens it and the reference word, both little-endian.
#pragma once

#include <cstdint>

#include "codec/ucompressor.h"

// Bits 12-15 of a reference word hold the length code, bits 0-11 the slot.
inline constexpr unsigned LengthCodeShift = 12;

constexpr uint16_t ReferenceWord(unsigned Slot, unsigned LengthCode) {
  return static_cast<uint16_t>(LengthCode << LengthCodeShift | (Slot & WindowMask));
}

// Hands Word to Put low byte first.
template <class TPut>
void PutWord(uint16_t Word, TPut&& Put) {
  Put(static_cast<uint8_t>(Word & 0xFF));
  Put(static_cast<uint8_t>(Word >> 8));
}

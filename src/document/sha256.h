// SHA-256 of a span of bytes, as lowercase hexadecimal digits. Through
// libgcrypt, which uses the processor's SHA instructions where it has them:
// hashing every file is most of what extraction and a folder pack spend.
#pragma once

#include <QString>
#include <cstdint>
#include <span>

inline constexpr int Sha256Digits = 64;

QString Sha256Hex(std::span<const uint8_t> Bytes);

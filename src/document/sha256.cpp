/*
 * Has libgcrypt hash the bytes in one call and spells the digest out as text, two digits a byte.
 */
#include "document/sha256.h"

#include <gcrypt.h>

#include <array>

#include "patch/gcryptsetup.h"

namespace {

constexpr std::size_t DigestLength = Sha256Digits / 2;

}  // namespace

QString Sha256Hex(std::span<const uint8_t> Bytes) {
  SetUpGcrypt();
  std::array<uint8_t, DigestLength> digest{};
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), Bytes.data(), Bytes.size());
  static constexpr char HexDigits[] = "0123456789abcdef";
  QString text(Sha256Digits, QChar(u'0'));
  for (std::size_t i = 0; i < DigestLength; ++i) {
    // The high half of a byte comes first: 0xA5 gives 'a', then '5'.
    text[static_cast<qsizetype>(2 * i)] = QChar(HexDigits[digest[i] >> 4]);
    text[static_cast<qsizetype>(2 * i + 1)] = QChar(HexDigits[digest[i] & 0xF]);
  }
  return text;
}

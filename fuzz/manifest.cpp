// Reading a manifest: a folder's own file, so anything at all.
//
// Input: the manifest file's bytes, read as the manifest of "game.smc". A
// manifest that reads is written again and must read back as the same
// manifest, stamps included, and its written form is a fixed point; reading
// never goes past the bytes (the sanitizers watch), whichever of the two
// readers (the written form's own, or the general JSON parser it leaves the
// rest to) takes them.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzzsupport.h"
#include "document/manifest.h"

namespace {

bool SameStamps(const TManifest& A, const TManifest& B) {
  if (A.Files.size() != B.Files.size()) return false;
  for (auto a = A.Files.begin(), b = B.Files.begin(); a != A.Files.end(); ++a, ++b) {
    if (a->first != b->first || a->second.Stamp != b->second.Stamp) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  static const QString RomName = QStringLiteral("game.smc");
  TManifest manifest;
  if (!ParseManifest(std::span<const uint8_t>(Data, Size), RomName, manifest)) return 0;
  FUZZ_CHECK(manifest.Rom == RomName);

  const std::vector<uint8_t> written = ManifestBytes(manifest);
  TManifest again;
  FUZZ_CHECK(ParseManifest(written, RomName, again));
  FUZZ_CHECK(again == manifest);
  FUZZ_CHECK(SameStamps(again, manifest));
  FUZZ_CHECK(ManifestBytes(again) == written);
  return 0;
}

// Reading a ROM image from disk and writing it back, whole.
#pragma once

#include <QString>
#include <cstdint>
#include <limits>
#include <vector>

#include "rom/romimage.h"

// A ROM is addressed with signed 32-bit offsets, so it can be at most this long.
inline constexpr int64_t MaxRomFileLength = std::numeric_limits<int32_t>::max();

// The file's bytes. Throws TOperationError when it cannot be opened or read,
// or is longer than MaxRomFileLength.
std::vector<uint8_t> ReadRomFile(const QString& Path);

// Creates or replaces Path with the whole image. Throws TOperationError.
void WriteRomFile(const QString& Path, const TRomImage& Rom);

// Whether A and B name one existing file (links and relative names resolved).
bool NameSameFile(const QString& A, const QString& B);

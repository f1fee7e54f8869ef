// Whole-file reads and writes for the commands. Every failure throws
// TOperationError with a message naming the file; a write goes to a temporary
// file beside the target that replaces it only once every byte is on disk, so
// a failure never leaves a truncated file where a good one stood.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Reads the whole file with one request. When the file is longer than
// MaxLength nothing is read and the result is empty; FileLength receives the
// file's length either way.
std::optional<std::vector<uint8_t>> ReadWholeFile(const QString& Path, int64_t MaxLength,
                                                  int64_t& FileLength);

// Creates or replaces Path with exactly Bytes.
void WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes);

// The patch a front end writes: the format its file name asks for, made and
// then checked by applying it to the source in memory, so that a writer's
// fault is a refusal and never a wrong patch on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "patch/patchresult.h"

// ".bps" or ".ips" at the end of Path, in any case; otherwise none.
std::optional<TPatchFormat> PatchFormatForPath(std::string_view Path);

// Applies a BPS or IPS patch, told apart by its first bytes.
TPatchApplied ApplyPatch(std::span<const uint8_t> Patch, std::span<const uint8_t> Source,
                         uint64_t MaxTargetSize = MaxPatchTargetSize);

// The verified patch from Source to Target in Format.
TPatchOutcome MakePatch(TPatchFormat Format, std::span<const uint8_t> Source, std::span<const uint8_t> Target);

// The same in the format PatchFormatForPath gives, UnknownExtension without one.
TPatchOutcome MakePatchForPath(std::string_view Path, std::span<const uint8_t> Source,
                               std::span<const uint8_t> Target);

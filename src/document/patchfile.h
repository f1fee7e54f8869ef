// Writing a patch file: the verified patch from the bytes as opened to the
// bytes now, in the format the file's name asks for.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

#include "system/progress.h"
#include "patch/patchresult.h"

// Makes the patch (MakePatchForPath) and, when it is made, writes it to Path
// through the atomic file store (a link at Path is replaced): the file on disk is then exactly
// Outcome.Bytes, whose size the report gives. A refusal writes nothing. A
// failed write throws TOperationError, as WriteWholeFile does.
TPatchOutcome WritePatchFile(const QString& Path, std::span<const uint8_t> Source, std::span<const uint8_t> Target);

// The same, with the patch made aside (RunStepAside, how far unknown), so
// that Progress can keep a window drawn, and Progress asked once more before
// the file is written: nothing, with nothing written, when it asks to stop.
std::optional<TPatchOutcome> WritePatchFile(const QString& Path, std::span<const uint8_t> Source,
                                            std::span<const uint8_t> Target, IProgress& Progress);

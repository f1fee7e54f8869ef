// Where a command that changes the image writes it: -o OUT (any number of
// times), --in-place, and --patch PATCH for a patch from the ROM as read to
// the image now. At least one is required, and ROM itself is written only
// with --in-place.
#pragma once

#include <QString>
#include <QStringList>

#include "cli/cliio.h"

#include <cstdint>
#include <span>

struct TImageOutputs {
  QStringList Files;  // every file the image goes to, ROM last when in place
  QString Patch;      // the patch file, empty without --patch
};

void AddImageOutputOptions(TCommandArguments& Arguments);
// Throws TUsageError when no output is given, when an -o names ROM itself
// without --in-place, or when the patch's name ends in neither .bps nor .ips.
TImageOutputs ImageOutputs(const TCommandArguments& Arguments, const QString& RomPath);
// Writes the image to every output and the patch from Original (the ROM's
// bytes as read) to the image. The patch is made and verified first: one that
// cannot be made is a TOperationError before anything is written.
void WriteImageOutputs(const TImageOutputs& Outputs, const TRomImage& Rom, std::span<const uint8_t> Original);

// Where a command that changes the image writes it: -o OUT (any number of
// times) and --in-place. At least one is required, and ROM itself is written
// only with --in-place.
#pragma once

#include <QString>
#include <QStringList>

#include "cli/cliio.h"

struct TImageOutputs {
  QStringList Files;  // every file the image goes to, ROM last when in place
};

void AddImageOutputOptions(TCommandArguments& Arguments);
// Throws TUsageError when no output is given, or when an -o names ROM itself
// without --in-place.
TImageOutputs ImageOutputs(const TCommandArguments& Arguments, const QString& RomPath);
// Writes the image to every output. Throws TOperationError.
void WriteImageOutputs(const TImageOutputs& Outputs, const TRomImage& Rom);

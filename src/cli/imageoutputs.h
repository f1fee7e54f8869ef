// Where a command that changes the image writes it: -o OUT (any number of
// times), --in-place, and --patch PATCH for a patch from the ROM as read to
// the image now. At least one is required, and ROM itself is written only
// with --in-place.
#pragma once

#include <QString>
#include <QStringList>

#include "cli/cliio.h"
#include "document/romdocument.h"

// Which outputs a command offers, and when it may go without one.
struct TImageOutputRules {
  bool Patch = true;     // --patch PATCH is offered
  QString OptionalWith;  // a flag of the command (a dry run's) that makes every output optional
};

// Parses Arguments (whose command's entry in the table has the output
// options) with Operands operands, ROM the first; false when help was printed. Then the outputs:
// throws TUsageError when no output is given (unless Rules waive it), when an
// -o names ROM itself without --in-place, when the patch names ROM, when two
// outputs name one file (but -o ROM with --in-place, which is one write) or
// two are "-", or when the patch's name ends in neither .bps nor .ips ("-" is
// BPS).
bool ParseImageCommand(TCommandArguments& Arguments, int Operands, TImageOutputs& Outputs,
                       const TImageOutputRules& Rules = {});
// Whether one of Outputs is the standard output ("-").
bool WritesToStandardOutput(const TImageOutputs& Outputs);
// The outputs as the user named them, ROM (RomPath) first with --in-place:
// what a report that could not be printed says was written.
QStringList WrittenOutputs(const TImageOutputs& Outputs, const QString& RomPath);
// Writes the document's image to Outputs (TRomDocument::WriteOutputs) and
// words what came of it: a patch that cannot be made ends the command
// (TOperationError, nothing written); a patch of an image behind a copier's
// header, which leaves the header out, gets a note; a manifest that cannot
// be rewritten after an in-place write is a warning, since the image is
// written already.
void WriteImageOutputs(TRomDocument& Document, const TImageOutputs& Outputs);

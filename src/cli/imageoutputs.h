// Where a command that changes the image writes it: -o OUT (any number of
// times), --in-place, and --patch PATCH for a patch from the ROM as read to
// the image now. At least one is required, and ROM itself is written only
// with --in-place.
#pragma once

#include <QString>
#include <QStringList>

#include "cli/cliio.h"
#include "document/romdocument.h"


// The help lines of the output options, the last of a usage text: the image
// files alone, or with the patch.
#define BAM_IMAGE_FILE_OUTPUTS_HELP                                               \
  "  -o, --output OUT  write the image to OUT (may be given more than once)\n" \
  "  --in-place        write the image over ROM\n"
inline constexpr char ImageFileOutputsHelp[] = BAM_IMAGE_FILE_OUTPUTS_HELP;
inline constexpr char ImageOutputsHelp[] =
    BAM_IMAGE_FILE_OUTPUTS_HELP "  --patch PATCH     write a patch from ROM to the new image (.bps or .ips)\n"
    "OUT or PATCH \"-\" is the standard output (the patch then BPS), for one of them;\n"
    "a device or a FIFO there is written into, as a shell's redirection writes.\n";
#undef BAM_IMAGE_FILE_OUTPUTS_HELP

// Which outputs a command offers, and when it may go without one.
struct TImageOutputRules {
  bool Patch = true;     // --patch PATCH is offered
  QString OptionalWith;  // a flag of the command (a dry run's) that makes every output optional
};

// Adds the output options to Arguments and parses them with Operands
// operands, ROM the first; false when help was printed. Then the outputs:
// throws TUsageError when no output is given (unless Rules waive it), when an
// -o names ROM itself without --in-place, when the patch names ROM, when two
// outputs name one file (but -o ROM with --in-place, which is one write) or
// two are "-", or when the patch's name ends in neither .bps nor .ips ("-" is
// BPS).
bool ParseImageCommand(TCommandArguments& Arguments, const QStringList& Given, int Operands, TImageOutputs& Outputs,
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

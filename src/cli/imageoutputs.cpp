/*
 * Turns the output options of a command that changes an image into one checked TImageOutputs, and
 * later writes the document's image to them. ParseImageCommand comes first: it throws on a bad set
 * of outputs without opening a document, so the caller has done no work yet. The caller then
 * changes its document and hands both to WriteImageOutputs. In between, the same outputs tell
 * whether standard output is taken and which names a report should list.
 */
#include "cli/imageoutputs.h"

#include "cli/refusals.h"

#include "system/operationerror.h"
#include "patch/patchformat.h"
#include "system/outputset.h"

namespace {

TImageOutputs ImageOutputs(const TCommandArguments& Arguments, const QString& RomPath, const TImageOutputRules& Rules) {
  TImageOutputs outputs;
  const bool inPlace = Arguments.IsSet(QStringLiteral("in-place"));
  outputs.InPlace = inPlace;
  // Every file written, with its link rule, to find two that are one.
  std::vector<std::pair<QString, TLinkAtTarget>> written;
  if (inPlace) written.emplace_back(RomPath, TLinkAtTarget::Follow);
  // Records File only after comparing it with every output recorded so far, each under its own
  // link rule, so the order of the calls decides which name the message gives first. The same
  // spelling twice gets the first text; two spellings of one file get the second.
  const auto add = [&](const QString& File, TLinkAtTarget Links) {
    for (const auto& [other, otherLinks] : written) {
      if (WriteTheSameFile(File, Links, other, otherLinks))
        throw TUsageError(other == File
                              ? QStringLiteral("\"%1\" is named by two outputs: give each output a file of its own").arg(File)
                              : QStringLiteral("\"%1\" and \"%2\" name one file: give each output a file of its own")
                                    .arg(other, File));
    }
    written.emplace_back(File, Links);
  };
  const QStringList files = Arguments.Values(QStringLiteral("output"));
  // For a command that offers no patch the option is not even looked up, so everything below sees
  // it as not given.
  const QStringList patches = Rules.Patch ? Arguments.Values(QStringLiteral("patch")) : QStringList();
  // Counted over both lists before the loop, so that two "-" get this message and not the one
  // about two names for a file.
  if ((files + patches).count(QLatin1String(StandardOutputName)) > 1)
    throw TUsageError(QStringLiteral("\"-\" (the standard output) is named by two outputs: it can take only one"));
  for (const QString& file : files) {
    // With --in-place, an -o that names ROM is dropped from Files: InPlace already stands for that
    // write, and listing it too would make it two.
    if (WriteTheSameFile(file, TLinkAtTarget::Follow, RomPath, TLinkAtTarget::Follow)) {
      if (!inPlace) throw TUsageError(QStringLiteral("-o \"%1\" is the ROM itself: use --in-place to write over it").arg(file));
      continue;  // one write with --in-place
    }
    add(file, TLinkAtTarget::Follow);
    outputs.Files << file;
  }
  if (patches.size() > 1) throw TUsageError(QStringLiteral("--patch given more than once"));
  if (!patches.isEmpty()) {
    outputs.Patch = patches[0];
    const bool toStandardOutput = outputs.Patch == QLatin1String(StandardOutputName);
    if (!toStandardOutput && !PatchFormatForPath(outputs.Patch.toStdString()))
      throw TUsageError(QStringLiteral("--patch \"%1\": a patch file name ends in .bps or .ips").arg(outputs.Patch));
    // The ROM is never its own patch, with --in-place or without.
    if (!toStandardOutput && WriteTheSameFile(outputs.Patch, TLinkAtTarget::Replace, RomPath, TLinkAtTarget::Follow))
      throw TUsageError(QStringLiteral("--patch \"%1\" is the ROM itself: give the patch a file of its own").arg(outputs.Patch));
    add(outputs.Patch, TLinkAtTarget::Replace);
  }
  // The empty name is tested first, so IsSet is asked only about a real flag. The waiver lifts
  // just the need for an output: with pack's --dry-run, outputs that are given still pass the
  // checks above.
  const bool waived = !Rules.OptionalWith.isEmpty() && Arguments.IsSet(Rules.OptionalWith);
  if (outputs.Files.isEmpty() && !inPlace && outputs.Patch.isEmpty() && !waived)
    throw TUsageError(Rules.Patch ? QStringLiteral("no output: give -o OUT, --in-place or --patch PATCH")
                                  : QStringLiteral("no output: give -o OUT or --in-place"));
  return outputs;
}

}  // namespace

bool ParseImageCommand(TCommandArguments& Arguments, int Operands, TImageOutputs& Outputs,
                       const TImageOutputRules& Rules) {
  if (!Arguments.Parse(Operands, Operands)) return false;
  // Reading operand 0 relies on Operands being at least 1. When help was printed or a check
  // throws, the caller's Outputs keeps its old value.
  Outputs = ImageOutputs(Arguments, Arguments.Operands()[0], Rules);
  return true;
}

bool WritesToStandardOutput(const TImageOutputs& Outputs) {
  return Outputs.Files.contains(QLatin1String(StandardOutputName)) || Outputs.Patch == QLatin1String(StandardOutputName);
}

QStringList WrittenOutputs(const TImageOutputs& Outputs, const QString& RomPath) {
  QStringList written;
  if (Outputs.InPlace) written << RomPath;
  written << Outputs.Files;
  if (!Outputs.Patch.isEmpty()) written << Outputs.Patch;
  return written;
}

void WriteImageOutputs(TRomDocument& Document, const TImageOutputs& Outputs) {
  const TWriteOutcome outcome = Document.WriteOutputs(Outputs);
  // The refusal is known only from the outcome, so this test must stay ahead of the note and the
  // warnings, which speak of outputs already written.
  if (!outcome.Patch.Made())
    throw TOperationError(PatchRefusalText(Outputs.Patch, outcome.Patch) + QStringLiteral("; nothing was written"));
  if (!Outputs.Patch.isEmpty() && !Document.Header().empty())
    PrintNote(QStringLiteral("the %1-byte header of %2 is not part of the patch")
                  .arg(QString::number(Document.Header().size()), Document.Path()));
  // The next pack starts from the image as it is now; a manifest that cannot
  // be rewritten only makes the files put back count as edited next time,
  // which compares them with the image again.
  for (const QString& failure : outcome.ManifestFailures) PrintWarning(failure);
}

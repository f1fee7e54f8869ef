#include "cli/imageoutputs.h"

#include <QFileInfo>

#include "operations/romfile.h"

namespace {

bool SameFile(const QString& A, const QString& B) {
  const QFileInfo a(A), b(B);
  if (a.exists() && b.exists()) return a.canonicalFilePath() == b.canonicalFilePath();
  return a.absoluteFilePath() == b.absoluteFilePath();
}

}  // namespace

void AddImageOutputOptions(TCommandArguments& Arguments) {
  Arguments.AddValueOption({QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("OUT"));
  Arguments.AddFlag({QStringLiteral("in-place")});
}

TImageOutputs ImageOutputs(const TCommandArguments& Arguments, const QString& RomPath) {
  TImageOutputs outputs;
  const bool inPlace = Arguments.IsSet(QStringLiteral("in-place"));
  for (const QString& file : Arguments.Values(QStringLiteral("output"))) {
    if (SameFile(file, RomPath)) {
      if (!inPlace) throw TUsageError(QStringLiteral("-o \"%1\" is the ROM itself: use --in-place to write over it").arg(file));
      continue;
    }
    outputs.Files << file;
  }
  if (inPlace) outputs.Files << RomPath;
  if (outputs.Files.isEmpty()) throw TUsageError(QStringLiteral("no output: give -o OUT or --in-place"));
  return outputs;
}

void WriteImageOutputs(const TImageOutputs& Outputs, const TRomImage& Rom) {
  for (const QString& file : Outputs.Files) WriteRomFile(file, Rom);
}

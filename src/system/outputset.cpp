#include "system/outputset.h"

#include <algorithm>
#include <optional>

#include "system/operationerror.h"
#include "system/platformfiles.h"
#include "system/romfile.h"

namespace {

// The path a write would replace, its folder resolved, so that "a/../x" and
// "x" or a linked folder compare equal.
QByteArray ResolvedTarget(const QString& Path, TLinkAtTarget Links) {
  const QByteArray target = NativeWriteTarget(Path, Links);
  // As the system's bytes throughout: two folders whose names differ only
  // in bytes that are no text must not compare equal.
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
  const std::optional<QByteArray> canonical = CanonicalName(folder);
  if (!canonical) return target;
  return (canonical->endsWith('/') ? *canonical : *canonical + '/') + target.mid(slash + 1);
}

QString QuotedList(const QStringList& Paths) {
  QStringList quoted;
  for (const QString& path : Paths) quoted << QStringLiteral("\"%1\"").arg(path);
  return quoted.join(QStringLiteral(", "));
}

}  // namespace

bool WriteTheSameFile(const QString& A, TLinkAtTarget ALinks, const QString& B, TLinkAtTarget BLinks) {
  const QByteArray a = ResolvedTarget(A, ALinks), b = ResolvedTarget(B, BLinks);
  if (a == b) return true;
  const std::optional<TFileIdentity> aFile = IdentityOfName(a), bFile = IdentityOfName(b);
  return aFile && bFile && aFile->SameFile(*bFile);
}

void TOutputSet::Add(const QString& Path, std::span<const uint8_t> Bytes, TLinkAtTarget Links) {
  FOutputs.push_back({Path, Bytes, Links});
}

void TOutputSet::AddInPlace(const TRomFileLock& Lock, std::span<const uint8_t> Bytes) {
  FInPlace = &Lock;
  FInPlaceBytes = Bytes;
}

void TOutputSet::Write() {
  // The streams are written once every file is in place: a stream cannot be
  // taken back. A socket or a disk at an output's name refuses the whole set.
  std::vector<const TOutput*> streams;
  std::vector<TStagedFile> staged;
  staged.reserve(FOutputs.size() + 1);
  for (const TOutput& output : FOutputs) {
    if (OutputKindOf(output.Path) != TOutputKind::File) streams.push_back(&output);
  }
  for (const TOutput& output : FOutputs) {
    if (std::find(streams.begin(), streams.end(), &output) == streams.end())
      staged.emplace_back(output.Path, output.Bytes, output.Links, true);
  }
  if (FInPlace) {
    staged.emplace_back(FInPlace->Path(), FInPlaceBytes, TLinkAtTarget::Follow, true);
    if (!FInPlace->StillNamesLockedFile()) throw TFileBeingChanged(FInPlace->Path());
  }

  QStringList placed;
  // The files already renamed follow the system's reason.
  const auto failedAfter = [&](const TOperationError& Error) {
    if (placed.isEmpty()) return Error;
    const QString reason = Error.Reason().isEmpty() ? QString() : Error.Reason() + QStringLiteral("; ");
    return TOperationError(Error.Message(), reason + QStringLiteral("already in place: ") + QuotedList(placed));
  };
  for (TStagedFile& file : staged) {
    // Checked again at the last moment: the other outputs took some time.
    if (FInPlace && &file == &staged.back() && !FInPlace->StillNamesLockedFile()) {
      if (placed.isEmpty()) throw TFileBeingChanged(FInPlace->Path());
      throw failedAfter(TOperationError(
          QStringLiteral("\"%1\" is being changed by another program; it was not written").arg(FInPlace->Path())));
    }
    try {
      if (FInPlace && &file == &staged.back()) FInPlace->PutInPlace(file);
      else file.PutInPlace();
    } catch (const TOperationError& error) {
      throw failedAfter(error);
    }
    placed << file.Path();
  }
  for (const TOutput* stream : streams) {
    try {
      WriteIntoStream(stream->Path, stream->Bytes);
    } catch (const TOperationError& error) {
      throw failedAfter(error);
    }
    placed << stream->Path;
  }
}

#include "operations/filestore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "operations/operationerror.h"

std::optional<std::vector<uint8_t>> ReadWholeFile(const QString& Path, int64_t MaxLength,
                                                  int64_t& FileLength) {
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly)) throw TOperationError(UnableToOpenFileMessage(Path));
  FileLength = file.size();
  if (FileLength > MaxLength) return std::nullopt;

  std::vector<uint8_t> bytes(static_cast<std::size_t>(FileLength));
  const qint64 delivered =
      bytes.empty() ? 0 : file.read(reinterpret_cast<char*>(bytes.data()), FileLength);
  if (delivered != FileLength) {
    throw TOperationError(QStringLiteral("Unable to read file \"%1\": %2 of %3 bytes were read (%4).")
                            .arg(Path, QString::number(delivered < 0 ? 0 : delivered),
                                 QString::number(FileLength), file.errorString()));
  }
  return bytes;
}

void WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes) {
  // The temporary file could be made beside a folder of that name, but it
  // could never replace it.
  QSaveFile file(Path);
  if (QFileInfo(Path).isDir() || !file.open(QIODevice::WriteOnly))
    throw TOperationError(UnableToOpenFileMessage(Path));
  const auto wanted = static_cast<qint64>(Bytes.size());
  const qint64 delivered =
      wanted == 0 ? 0 : file.write(reinterpret_cast<const char*>(Bytes.data()), wanted);
  if (delivered != wanted || !file.commit()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw TOperationError(
        QStringLiteral("Unable to write file \"%1\": %2. The file was left as it was.")
            .arg(Path, reason));
  }
}

#include "document/manifest.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <optional>

#include "document/sha256.h"
#include "system/filenaming.h"
#include "system/filestore.h"
#include "system/operationerror.h"
#include "system/platformfiles.h"
#include "patch/bpspatch.h"

namespace {

const QString ManifestSuffix = QStringLiteral(".manifest.json");
const QString RomKey = QStringLiteral("rom");
const QString CrcKey = QStringLiteral("crc32");
const QString FilesKey = QStringLiteral("files");
const QString SizeKey = QStringLiteral("size");
const QString HashKey = QStringLiteral("sha256");
const QString InodeKey = QStringLiteral("inode");
const QString ModifiedKey = QStringLiteral("mtime_ns");
const QString ChangedKey = QStringLiteral("ctime_ns");

constexpr int CrcDigits = 8;
// Far more than the entries of 65535 archives with two files each take.
constexpr int64_t MaxManifestLength = 64 * 1024 * 1024;

bool IsHexDigits(const QString& Text, qsizetype Count) {
  static const QRegularExpression lowercaseHex(QStringLiteral("^[0-9a-f]*$"));
  return Text.size() == Count && lowercaseHex.match(Text).hasMatch();
}

std::optional<TManifestEntry> ParseEntry(const QJsonValue& Value) {
  if (!Value.isObject()) return std::nullopt;
  const QJsonObject object = Value.toObject();
  const QJsonValue size = object.value(SizeKey);
  const QJsonValue hash = object.value(HashKey);
  // JSON numbers are doubles: a size is a whole number within a file's reach.
  if (!size.isDouble() || !hash.isString()) return std::nullopt;
  const double length = size.toDouble();
  if (length < 0 || length > static_cast<double>(INT32_MAX) || length != static_cast<double>(static_cast<int64_t>(length)))
    return std::nullopt;
  const QString digits = hash.toString();
  if (!IsHexDigits(digits, Sha256Digits)) return std::nullopt;
  TManifestEntry entry{static_cast<int64_t>(length), digits, std::nullopt};
  // The stamp: all three fields or none (the older form).
  const QJsonValue inode = object.value(InodeKey);
  const QJsonValue modified = object.value(ModifiedKey);
  const QJsonValue changed = object.value(ChangedKey);
  if (inode.isUndefined() && modified.isUndefined() && changed.isUndefined()) return entry;
  bool inodeOk = false, modifiedOk = false, changedOk = false;
  const uint64_t inodeNumber = inode.toString().toULongLong(&inodeOk);
  const int64_t modifiedTime = modified.toString().toLongLong(&modifiedOk);
  const int64_t changedTime = changed.toString().toLongLong(&changedOk);
  if (!inodeOk || !modifiedOk || !changedOk) return std::nullopt;
  entry.Stamp = TFileStamp{inodeNumber, entry.Size, modifiedTime, changedTime};
  return entry;
}

QJsonObject EntryObject(const TManifestEntry& Entry) {
  QJsonObject object{{SizeKey, static_cast<qint64>(Entry.Size)}, {HashKey, Entry.Sha256}};
  if (Entry.Stamp && Entry.Stamp->Size == Entry.Size) {
    object.insert(InodeKey, QString::number(Entry.Stamp->Inode));
    object.insert(ModifiedKey, QString::number(Entry.Stamp->ModifiedNanoseconds));
    object.insert(ChangedKey, QString::number(Entry.Stamp->ChangedNanoseconds));
  }
  return object;
}

}  // namespace

TManifestEntry ManifestEntryOf(std::span<const uint8_t> Bytes) {
  return {static_cast<int64_t>(Bytes.size()), Sha256Hex(Bytes), std::nullopt};
}

TManifestEntry ManifestEntryOf(std::span<const uint8_t> Bytes, const std::optional<TFileStamp>& Stamp) {
  return WithStamp(ManifestEntryOf(Bytes), Stamp);
}

TManifestEntry WithStamp(TManifestEntry Entry, const std::optional<TFileStamp>& Stamp) {
  // A stamp of another length is of a file that changed as it was read.
  if (Stamp && Stamp->Size == Entry.Size) Entry.Stamp = Stamp;
  return Entry;
}

bool StampShowsUnchanged(const TManifestEntry& Entry, const TFileStamp& Now) {
  return Entry.Stamp && Entry.Stamp->Size == Entry.Size && *Entry.Stamp == Now;
}

void DropStampsNotOlderThan(TManifest& Manifest, int64_t WrittenNanoseconds) {
  for (auto& [name, entry] : Manifest.Files)
    if (entry.Stamp && entry.Stamp->ModifiedNanoseconds >= WrittenNanoseconds) entry.Stamp.reset();
}

uint32_t ImageCrc32(const TRomImage& Rom) {
  // The CRC-32 a BPS patch names its source and target by.
  return bps::Crc32({Rom.Data(), static_cast<std::size_t>(Rom.HasData() ? Rom.Size() : 0)});
}

QString ManifestFileName(const QString& RomFileName) { return NamePart(RomFileName) + ManifestSuffix; }

QString ManifestPath(const QString& Folder, const QString& RomFileName) {
  const QString name = ManifestFileName(RomFileName);
  return Folder.isEmpty() ? name : WithTrailingDelimiter(Folder) + name;
}

std::vector<uint8_t> ManifestBytes(const TManifest& Manifest) {
  QJsonObject files;
  for (const auto& [name, entry] : Manifest.Files)
    files.insert(name, EntryObject(entry));
  const QJsonObject root{{RomKey, Manifest.Rom},
                         {CrcKey, QStringLiteral("%1").arg(Manifest.Crc32, CrcDigits, 16, QChar(u'0'))},
                         {FilesKey, files}};
  const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented);
  return std::vector<uint8_t>(json.begin(), json.end());
}

bool ParseManifest(std::span<const uint8_t> Bytes, const QString& RomName, TManifest& Manifest) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(
      QByteArray::fromRawData(reinterpret_cast<const char*>(Bytes.data()), static_cast<qsizetype>(Bytes.size())), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
  const QJsonObject root = document.object();
  const QJsonValue rom = root.value(RomKey);
  const QJsonValue crc = root.value(CrcKey);
  const QJsonValue files = root.value(FilesKey);
  if (!rom.isString() || rom.toString() != RomName || !crc.isString() || !files.isObject()) return false;
  if (!IsHexDigits(crc.toString(), CrcDigits)) return false;

  TManifest parsed;
  parsed.Rom = RomName;
  parsed.Crc32 = crc.toString().toUInt(nullptr, 16);
  const QJsonObject entries = files.toObject();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const std::optional<TManifestEntry> entry = ParseEntry(it.value());
    if (!entry) return false;
    parsed.Files.emplace(it.key(), *entry);
  }
  Manifest = std::move(parsed);
  return true;
}

TManifestFile ReadManifest(const QString& Folder, const QString& RomFileName) {
  TManifestFile file;
  file.Path = ManifestPath(Folder, RomFileName);
  const std::optional<TFileStamp> written = StampOf(NativeName(file.Path));
  if (!written && !QFileInfo::exists(file.Path)) return file;
  file.State = TManifestState::Damaged;
  try {
    int64_t length = 0;
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(file.Path, MaxManifestLength, length);
    if (!bytes) return file;
    if (ParseManifest(*bytes, NamePart(RomFileName), file.Manifest)) {
      file.State = TManifestState::Read;
      // Without the manifest's own time no stamp can be trusted.
      DropStampsNotOlderThan(file.Manifest, written ? written->ModifiedNanoseconds : INT64_MIN);
    }
  } catch (const TOperationError&) {
    // Unreadable: Damaged, as a file of that name that is no manifest.
  }
  return file;
}

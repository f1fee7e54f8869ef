#include "document/manifest.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "document/sha256.h"
#include "system/filenaming.h"
#include "system/filestore.h"
#include "system/operationerror.h"
#include "system/platformfiles.h"
#include "patch/bpspatch.h"

namespace {

const QString ManifestSuffix = QStringLiteral(".manifest.json");
constexpr std::string_view RomKey = "rom";
constexpr std::string_view CrcKey = "crc32";
constexpr std::string_view FilesKey = "files";
constexpr std::string_view SizeKey = "size";
constexpr std::string_view HashKey = "sha256";
constexpr std::string_view InodeKey = "inode";
constexpr std::string_view ModifiedKey = "mtime_ns";
constexpr std::string_view ChangedKey = "ctime_ns";

QLatin1String JsonKey(std::string_view Name) { return QLatin1String(Name.data(), static_cast<qsizetype>(Name.size())); }

constexpr int CrcDigits = 8;
// Far more than the entries of 65535 archives with two files each take.
constexpr int64_t MaxManifestLength = 64 * 1024 * 1024;

bool IsHexDigits(const QString& Text, qsizetype Count) {
  return Text.size() == Count &&
         std::all_of(Text.begin(), Text.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

std::optional<TManifestEntry> ParseEntry(const QJsonValue& Value) {
  if (!Value.isObject()) return std::nullopt;
  const QJsonObject object = Value.toObject();
  const QJsonValue size = object.value(JsonKey(SizeKey));
  const QJsonValue hash = object.value(JsonKey(HashKey));
  // JSON numbers are doubles: a size is a whole number within a file's reach.
  if (!size.isDouble() || !hash.isString()) return std::nullopt;
  const double length = size.toDouble();
  if (length < 0 || length > static_cast<double>(INT32_MAX) || length != static_cast<double>(static_cast<int64_t>(length)))
    return std::nullopt;
  const QString digits = hash.toString();
  if (!IsHexDigits(digits, Sha256Digits)) return std::nullopt;
  TManifestEntry entry{static_cast<int64_t>(length), digits, std::nullopt};
  // The stamp: all three fields or none (the older form).
  const QJsonValue inode = object.value(JsonKey(InodeKey));
  const QJsonValue modified = object.value(JsonKey(ModifiedKey));
  const QJsonValue changed = object.value(JsonKey(ChangedKey));
  if (inode.isUndefined() && modified.isUndefined() && changed.isUndefined()) return entry;
  bool inodeOk = false, modifiedOk = false, changedOk = false;
  const uint64_t inodeNumber = inode.toString().toULongLong(&inodeOk);
  const int64_t modifiedTime = modified.toString().toLongLong(&modifiedOk);
  const int64_t changedTime = changed.toString().toLongLong(&changedOk);
  if (!inodeOk || !modifiedOk || !changedOk) return std::nullopt;
  entry.Stamp = TFileStamp{inodeNumber, entry.Size, modifiedTime, changedTime};
  return entry;
}

// The manifest in the form this program writes it, read without building a
// JSON document (a full extraction lists some 11 000 files): objects,
// strings without escapes, and whole numbers. Anything else (an escape, an
// array, a fraction, a key twice) is left to the general parser, which then
// decides; both accept the same manifests and read them alike.
class TWrittenFormReader {
 public:
  explicit TWrittenFormReader(std::span<const uint8_t> Bytes) : FAt(Bytes.data()), FEnd(Bytes.data() + Bytes.size()) {}

  // Whether the bytes are in the written form; then Parsed says whether they
  // are the manifest of the ROM named RomName, read into Manifest.
  bool Read(const QString& RomName, TManifest& Manifest, bool& Parsed) {
    TField rom, crc;
    bool filesObject = false, filesValid = true;
    TManifest parsed;
    const bool form = Object(true, [&](std::string_view Key) {
      if (Key == FilesKey && Peek() == '{') {
        filesObject = true;
        // The names are told apart by the map they go into; written in order,
        // each goes in at its end.
        return Object(false, [&](std::string_view Name) {
          QString name;
          std::optional<TManifestEntry> entry;
          if (!Text(Name, name) || !Entry(entry)) return false;
          filesValid = filesValid && entry;
          const std::size_t before = parsed.Files.size();
          parsed.Files.emplace_hint(parsed.Files.end(), std::move(name), entry ? std::move(*entry) : TManifestEntry{});
          return parsed.Files.size() > before;
        });
      }
      TField ignored;
      return Field(Key == RomKey ? rom : Key == CrcKey ? crc : ignored);
    });
    SkipSpace();
    if (!form || FAt != FEnd) return false;
    QString romName, crcDigits;
    if (rom.IsText && !Text(rom.Text, romName)) return false;
    if (crc.IsText && !Text(crc.Text, crcDigits)) return false;
    Parsed = filesObject && filesValid && rom.IsText && romName == RomName && crc.IsText &&
             IsHexDigits(crcDigits, CrcDigits);
    if (Parsed) {
      parsed.Rom = RomName;
      parsed.Crc32 = crcDigits.toUInt(nullptr, 16);
      Manifest = std::move(parsed);
    }
    return true;
  }

 private:
  // A member whose value is a string (its bytes, between the quotes) or a
  // number.
  struct TField {
    bool Seen = false;
    bool IsText = false;
    std::string_view Text;
    double Number = 0;
  };

  static bool IsSpace(uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  void SkipSpace() {
    while (FAt != FEnd && IsSpace(*FAt)) ++FAt;
  }
  int Peek() {
    SkipSpace();
    return FAt == FEnd ? -1 : *FAt;
  }
  bool Take(uint8_t c) {
    if (Peek() != c) return false;
    ++FAt;
    return true;
  }

  // A string without escapes or control characters: its bytes.
  bool String(std::string_view& Bytes) {
    if (!Take('"')) return false;
    const uint8_t* start = FAt;
    while (FAt != FEnd && *FAt != '"') {
      if (*FAt == '\\' || *FAt < 0x20) return false;
      ++FAt;
    }
    if (FAt == FEnd) return false;
    Bytes = {reinterpret_cast<const char*>(start), static_cast<std::size_t>(FAt - start)};
    ++FAt;
    return true;
  }

  // The text of a string's bytes, which must be UTF-8.
  static bool Text(std::string_view Bytes, QString& Text) {
    if (std::all_of(Bytes.begin(), Bytes.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; })) {
      Text = QString::fromLatin1(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
      return true;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    Text = decoder.decode(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
    return !decoder.hasError();
  }

  // Decimal digits without a leading zero, few enough to be exact as the
  // double that a JSON number is.
  bool Number(double& Value) {
    SkipSpace();
    int64_t number = 0;
    std::string_view digits;
    if (!Digits(digits, number)) return false;
    if (digits.size() > 1 && digits[0] == '0') return false;
    if (FAt != FEnd && (*FAt == '.' || *FAt == 'e' || *FAt == 'E')) return false;
    Value = static_cast<double>(number);
    return true;
  }
  bool Digits(std::string_view& Digits, int64_t& Number) {
    const uint8_t* start = FAt;
    while (FAt != FEnd && *FAt >= '0' && *FAt <= '9' && FAt - start <= MaxDigits) ++FAt;
    Digits = {reinterpret_cast<const char*>(start), static_cast<std::size_t>(FAt - start)};
    if (Digits.empty() || static_cast<std::ptrdiff_t>(Digits.size()) > MaxDigits) return false;
    Number = 0;
    for (const char digit : Digits) Number = Number * 10 + (digit - '0');
    return true;
  }

  bool Field(TField& Field) {
    Field.Seen = true;
    Field.IsText = Peek() == '"';
    return Field.IsText ? String(Field.Text) : Number(Field.Number);
  }

  // An object, each member's value read by Member(key); with CheckKeys, a
  // key seen twice, or more keys than the written form has, leave the bytes
  // to the general parser.
  template <typename TMember>
  bool Object(bool CheckKeys, TMember&& Member) {
    if (!Take('{')) return false;
    if (Take('}')) return true;
    std::array<std::string_view, MaxKeys> keys;
    std::size_t count = 0;
    do {
      std::string_view key;
      if (!String(key) || !Take(':')) return false;
      if (CheckKeys) {
        if (count == keys.size() || std::find(keys.begin(), keys.begin() + count, key) != keys.begin() + count)
          return false;
        keys[count++] = key;
      }
      if (!Member(key)) return false;
    } while (Take(','));
    return Take('}');
  }

  // A stamp's field: decimal digits alone are read here; anything else, as
  // ParseEntry reads it, by QString's conversion.
  template <typename TNumber>
  static bool StampField(const TField& Field, TNumber& Value) {
    if (!Field.IsText) return false;
    if (!Field.Text.empty() && Field.Text.size() <= MaxStampDigits &&
        std::all_of(Field.Text.begin(), Field.Text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      uint64_t number = 0;
      for (const char digit : Field.Text) number = number * 10 + static_cast<uint64_t>(digit - '0');
      if (number > static_cast<uint64_t>(std::numeric_limits<TNumber>::max())) return false;
      Value = static_cast<TNumber>(number);
      return true;
    }
    QString text;
    if (!Text(Field.Text, text)) return false;
    bool ok = false;
    if constexpr (std::is_unsigned_v<TNumber>) Value = text.toULongLong(&ok);
    else Value = text.toLongLong(&ok);
    return ok;
  }

  // One entry of "files": Entry receives it, or nothing when it is none, by
  // ParseEntry's rules.
  bool Entry(std::optional<TManifestEntry>& Entry) {
    Entry.reset();
    if (Peek() != '{') {
      TField ignored;
      return Field(ignored);
    }
    TField size, hash, inode, modified, changed, ignored;
    const bool form = Object(true, [&](std::string_view Key) {
      return Field(Key == SizeKey       ? size
                   : Key == HashKey   ? hash
                   : Key == InodeKey    ? inode
                   : Key == ModifiedKey ? modified
                   : Key == ChangedKey ? changed
                                       : ignored);
    });
    if (!form) return false;
    QString digits;
    if (!size.Seen || size.IsText || !hash.IsText || size.Number > static_cast<double>(INT32_MAX) ||
        !Text(hash.Text, digits) || !IsHexDigits(digits, Sha256Digits))
      return true;
    TManifestEntry entry{static_cast<int64_t>(size.Number), std::move(digits), std::nullopt};
    if (inode.Seen || modified.Seen || changed.Seen) {
      TFileStamp stamp{0, entry.Size, 0, 0};
      if (!StampField(inode, stamp.Inode) || !StampField(modified, stamp.ModifiedNanoseconds) ||
          !StampField(changed, stamp.ChangedNanoseconds))
        return true;
      entry.Stamp = stamp;
    }
    Entry = std::move(entry);
    return true;
  }

  // The keys of an entry, and a few more.
  static constexpr std::size_t MaxKeys = 8;
  // Digits exact as a double and within an int64_t.
  static constexpr std::ptrdiff_t MaxDigits = 15;
  // Digits within a uint64_t, whatever they are.
  static constexpr std::size_t MaxStampDigits = 19;

  const uint8_t* FAt;
  const uint8_t* FEnd;
};

QJsonObject EntryObject(const TManifestEntry& Entry) {
  QJsonObject object{{JsonKey(SizeKey), static_cast<qint64>(Entry.Size)}, {JsonKey(HashKey), Entry.Sha256}};
  if (Entry.Stamp && Entry.Stamp->Size == Entry.Size) {
    object.insert(JsonKey(InodeKey), QString::number(Entry.Stamp->Inode));
    object.insert(JsonKey(ModifiedKey), QString::number(Entry.Stamp->ModifiedNanoseconds));
    object.insert(JsonKey(ChangedKey), QString::number(Entry.Stamp->ChangedNanoseconds));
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

namespace {

// Whether the JSON document's writer writes Text as it stands, but for '"'
// and '\\' escaped: no control character (which it writes as escapes) and no
// surrogate (outside the plane where UTF-16 and UTF-8 sort names alike).
bool WrittenAsItStands(const QString& Text) {
  return std::none_of(Text.begin(), Text.end(), [](QChar c) { return c < u' ' || c.isSurrogate(); });
}

// Bytes written into a buffer that grows only where the writer asks it to
// make room: each entry of a manifest of some 11 000 is written in a few
// unchecked copies.
class TManifestWriter {
 public:
  explicit TManifestWriter(std::size_t Expected) : FBytes(Expected) {}

  // Makes room for at least Length more bytes.
  void Reserve(std::size_t Length) {
    if (FBytes.size() - FUsed >= Length) return;
    FBytes.resize(std::max(FBytes.size() * 2, FUsed + Length));
  }
  // The writes below fit in the room made.
  void Put(std::string_view Text) {
    std::memcpy(FBytes.data() + FUsed, Text.data(), Text.size());
    FUsed += Text.size();
  }
  void Put(char Byte) { FBytes[FUsed++] = static_cast<uint8_t>(Byte); }
  template <typename TNumber>
  void PutNumber(TNumber Number) {
    char* const at = reinterpret_cast<char*>(FBytes.data() + FUsed);
    FUsed = static_cast<std::size_t>(std::to_chars(at, at + MaxNumberLength, Number).ptr -
                                     reinterpret_cast<char*>(FBytes.data()));
  }
  // Text as UTF-8 between quotes, '"' and '\\' escaped. Room for
  // StringRoom(Text) is made first.
  void PutString(const QString& Text) {
    Put('"');
    const char16_t* const chars = reinterpret_cast<const char16_t*>(Text.utf16());
    if (std::all_of(chars, chars + Text.size(), [](char16_t c) { return c < 0x80; })) {
      for (qsizetype i = 0; i < Text.size(); ++i) PutEscaped(static_cast<char>(chars[i]));
    } else {
      for (const char c : Text.toUtf8()) PutEscaped(c);
    }
    Put('"');
  }
  // What PutString may write at most: three UTF-8 bytes a UTF-16 unit, or
  // two for an escape, and the quotes.
  static std::size_t StringRoom(const QString& Text) { return 3 * static_cast<std::size_t>(Text.size()) + 2; }
  // A member's key, indented to Depth.
  void PutKey(int Depth, std::string_view Key) {
    std::memset(FBytes.data() + FUsed, ' ', static_cast<std::size_t>(4 * Depth));
    FUsed += static_cast<std::size_t>(4 * Depth);
    Put('"');
    Put(Key);
    Put("\": ");
  }
  // A number written as a string, and the member's end.
  template <typename TNumber>
  void PutNumberText(TNumber Number) {
    Put('"');
    PutNumber(Number);
    Put("\",\n");
  }

  std::vector<uint8_t> Take() && {
    FBytes.resize(FUsed);
    return std::move(FBytes);
  }

  // The most any number written here takes: a sign and 20 digits.
  static constexpr std::size_t MaxNumberLength = 21;

 private:
  void PutEscaped(char c) {
    if (c == '"' || c == '\\') Put('\\');
    Put(c);
  }

  std::vector<uint8_t> FBytes;
  std::size_t FUsed = 0;
};

// The manifest as the JSON document's indented form writes it, byte for
// byte (keys in order, four spaces a level), for the manifests that
// WrittenAsItStands allows.
std::vector<uint8_t> IndentedForm(const TManifest& Manifest) {
  // Keys, indents and punctuation of one entry, stamp included.
  constexpr std::size_t EntryFrame = 200;
  TManifestWriter out(Manifest.Files.size() * (EntryFrame + 2 * Sha256Digits) + 128);
  out.Reserve(EntryFrame + TManifestWriter::StringRoom(Manifest.Rom));
  out.Put("{\n");
  out.PutKey(1, CrcKey);
  char crc[CrcDigits + 1];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(Manifest.Crc32));
  out.Put('"');
  out.Put(std::string_view(crc, CrcDigits));
  out.Put("\",\n");
  out.PutKey(1, FilesKey);
  out.Put("{\n");
  bool first = true;
  for (const auto& [name, entry] : Manifest.Files) {
    out.Reserve(EntryFrame + 3 * TManifestWriter::MaxNumberLength + TManifestWriter::StringRoom(name) +
                TManifestWriter::StringRoom(entry.Sha256));
    if (!first) out.Put(",\n");
    first = false;
    out.Put("        ");
    out.PutString(name);
    out.Put(": {\n");
    if (entry.Stamp && entry.Stamp->Size == entry.Size) {
      out.PutKey(3, ChangedKey);
      out.PutNumberText(entry.Stamp->ChangedNanoseconds);
      out.PutKey(3, InodeKey);
      out.PutNumberText(entry.Stamp->Inode);
      out.PutKey(3, ModifiedKey);
      out.PutNumberText(entry.Stamp->ModifiedNanoseconds);
    }
    out.PutKey(3, HashKey);
    out.PutString(entry.Sha256);
    out.Put(",\n");
    out.PutKey(3, SizeKey);
    out.PutNumber(entry.Size);
    out.Put("\n        }");
  }
  out.Reserve(EntryFrame + TManifestWriter::StringRoom(Manifest.Rom));
  out.Put(first ? "    },\n" : "\n    },\n");
  out.PutKey(1, RomKey);
  out.PutString(Manifest.Rom);
  out.Put("\n}\n");
  return std::move(out).Take();
}

}  // namespace

std::vector<uint8_t> ManifestBytes(const TManifest& Manifest) {
  const bool asTheyStand =
      WrittenAsItStands(Manifest.Rom) && std::all_of(Manifest.Files.begin(), Manifest.Files.end(), [](const auto& File) {
        return WrittenAsItStands(File.first) && WrittenAsItStands(File.second.Sha256);
      });
  if (asTheyStand) return IndentedForm(Manifest);
  // Anything else through the JSON document, escapes and all.
  QJsonObject files;
  for (const auto& [name, entry] : Manifest.Files)
    files.insert(name, EntryObject(entry));
  const QJsonObject root{{JsonKey(RomKey), Manifest.Rom},
                         {JsonKey(CrcKey), QStringLiteral("%1").arg(Manifest.Crc32, CrcDigits, 16, QChar(u'0'))},
                         {JsonKey(FilesKey), files}};
  const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented);
  return std::vector<uint8_t>(json.begin(), json.end());
}

bool ParseManifest(std::span<const uint8_t> Bytes, const QString& RomName, TManifest& Manifest) {
  if (bool isManifest = false; TWrittenFormReader(Bytes).Read(RomName, Manifest, isManifest)) return isManifest;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(
      QByteArray::fromRawData(reinterpret_cast<const char*>(Bytes.data()), static_cast<qsizetype>(Bytes.size())), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
  const QJsonObject root = document.object();
  const QJsonValue rom = root.value(JsonKey(RomKey));
  const QJsonValue crc = root.value(JsonKey(CrcKey));
  const QJsonValue files = root.value(JsonKey(FilesKey));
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

std::vector<TPutBackFile> WithStoredEntries(const TRomImage& Rom, std::vector<TPutBackFile> PutBack) {
  for (TPutBackFile& file : PutBack) file.Stored = ManifestEntryOf(Rom.StoredBytes(file.Index));
  return PutBack;
}

void RecordPutBack(TManifest& Manifest, const std::vector<TPutBackFile>& PutBack, const TRomImage& Saved) {
  Manifest.Crc32 = ImageCrc32(Saved);
  for (const TPutBackFile& putBack : PutBack) {
    if (putBack.Index < Saved.Archives().size() && ManifestEntryOf(Saved.StoredBytes(putBack.Index)) == putBack.Stored)
      Manifest.Files[putBack.Name] = putBack.File;
  }
}

bool RecordPackedFiles(const QString& Folder, const QString& RomFileName, const std::vector<TPutBackFile>& PutBack,
                       const TRomImage& Saved) {
  const TManifestFile file = ReadManifest(Folder, RomFileName);
  if (file.State != TManifestState::Read) return false;
  TManifest manifest = file.Manifest;
  RecordPutBack(manifest, PutBack, Saved);
  if (manifest == file.Manifest) return false;
  WriteWholeFile(file.Path, ManifestBytes(manifest));
  return true;
}

/*
 * These tests pin the manifest that records, for each extracted file, its size, SHA-256 and an
 * optional file stamp, beside the ROM's name and CRC-32. Entries are built from bytes, written to
 * JSON and parsed back, and the result is compared with the manifest that went in. The writer is
 * also held to the exact text Qt's JSON classes produce, while the parser must accept other JSON
 * forms of the same data and refuse malformed or mismatched input. Stamps get their own cases,
 * covering when they vouch for a file and when they are dropped.
 */
#include "document/manifest.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>
#include <vector>

#include "rom/romimage.h"
#include "support/romimagebuilder.h"
#include "support/testbytes.h"

namespace {

using testbytes::TBytes;
using romtest::Text;

// ParseManifest is given the expected ROM name and refuses a manifest that names another, so the
// JSON literals below that are to be read carry this same name.
const QString RomName = QStringLiteral("game.smc");

// The parameter hides the Text function brought in above, so the call has to be qualified.
TBytes Json(const char* Text) { return romtest::Text(Text); }

TEST(ManifestTest, EntriesAndTheCrcAreTheStandardSums) {
  EXPECT_EQ(ManifestEntryOf(Text("abc")),
            (TManifestEntry{3, QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")}));
  // An empty file still gets a full entry, with the SHA-256 of no bytes.
  EXPECT_EQ(ManifestEntryOf({}).Sha256, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  TRomImage rom;
  rom.Assign(Text("123456789"));
  // 0xCBF43926 is the well-known check value of CRC-32 for the digits 1 to 9.
  EXPECT_EQ(ImageCrc32(rom), 0xCBF43926u);
}

TEST(ManifestTest, NamedAfterTheWholeRomFileName) {
  // The extension stays in the name, so game.smc and game.sfc in one folder get separate
  // manifests.
  EXPECT_EQ(ManifestFileName(QStringLiteral("/data/roms/game.smc")), QStringLiteral("game.smc.manifest.json"));
  // The dot in the folder name roms.old must not be taken for the start of an extension.
  EXPECT_EQ(ManifestFileName(QStringLiteral("/data/roms.old/game")), QStringLiteral("game.manifest.json"));
  // With an empty folder the result is the bare file name, without a leading delimiter and without
  // the ROM's own folder.
  EXPECT_EQ(ManifestPath(QString(), QStringLiteral("/data/game.sfc")), QStringLiteral("game.sfc.manifest.json"));
  // The system's path delimiter is appended to the folder.
#ifdef _WIN32
  EXPECT_EQ(ManifestPath(QStringLiteral("out"), QStringLiteral("game.sfc")), QStringLiteral("out\\game.sfc.manifest.json"));
#else
  EXPECT_EQ(ManifestPath(QStringLiteral("out"), QStringLiteral("game.sfc")), QStringLiteral("out/game.sfc.manifest.json"));
#endif
}

TEST(ManifestTest, WrittenAndReadBack) {
  TManifest manifest;
  manifest.Rom = RomName;
  manifest.Crc32 = 0xABCD;
  manifest.Files[QStringLiteral("game.0007.smc")] = ManifestEntryOf(Text("abc"));
  manifest.Files[QStringLiteral("game.0007.dec.smc")] = {0, ManifestEntryOf({}).Sha256};
  const TBytes bytes = ManifestBytes(manifest);
  const std::string text(bytes.begin(), bytes.end());
  // The CRC is padded to eight lowercase hex digits, so 0xABCD becomes 0000abcd; the parser
  // refuses shorter or uppercase forms.
  EXPECT_NE(text.find("\"crc32\": \"0000abcd\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"rom\": \"game.smc\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"size\": 3"), std::string::npos) << text;

  TManifest read;
  ASSERT_TRUE(ParseManifest(bytes, RomName, read));
  EXPECT_EQ(read, manifest);
  EXPECT_FALSE(ParseManifest(bytes, QStringLiteral("game.sfc"), read));  // another ROM's
}

// Stamps are decimal strings, since nanoseconds since 1970 are beyond a
// JSON number's exact range; the older form, without them, is still read.
TEST(ManifestTest, StampsWrittenAndReadBackAndTheOlderFormRead) {
  TManifest manifest;
  manifest.Rom = RomName;
  // The inode has its top bit set, so it survives only if handled as an unsigned 64-bit value. The
  // second field, 3, has to match the length of "abc", or ManifestEntryOf would leave the stamp
  // out.
  const TFileStamp stamp{0xFEDCBA9876543210, 3, 1766321234123456789, 1766321234987654321};
  manifest.Files[QStringLiteral("game.0007.smc")] = ManifestEntryOf(Text("abc"), stamp);
  const TBytes bytes = ManifestBytes(manifest);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("\"mtime_ns\": \"1766321234123456789\""), std::string::npos) << text;
  TManifest read;
  ASSERT_TRUE(ParseManifest(bytes, RomName, read));
  EXPECT_EQ(read.Files.at(QStringLiteral("game.0007.smc")).Stamp, stamp);

  const TBytes older = Json(R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"game.0007.smc":
      {"size": 3, "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}}})");
  // The same object is read into again and still holds the stamped entry from the first parse, so
  // the missing stamp below also shows that old content does not survive.
  ASSERT_TRUE(ParseManifest(older, RomName, read));
  EXPECT_EQ(read.Files.at(QStringLiteral("game.0007.smc")), ManifestEntryOf(Text("abc")));
  EXPECT_FALSE(read.Files.at(QStringLiteral("game.0007.smc")).Stamp);

  // Part of a stamp, or one that is no number, is no manifest.
  for (const char* stampFields : {R"(, "inode": "12")", R"(, "inode": "12", "mtime_ns": "5", "ctime_ns": "x")",
                                  R"(, "inode": 12, "mtime_ns": "5", "ctime_ns": "6")",
                                  R"(, "inode": "12", "mtime_ns": "9300000000000000000", "ctime_ns": "6")"}) {
    // Each variant is spliced in after sha256, inside the file's entry. They are an inode without
    // times, a time that is not a number, an inode given as a bare number, and a time of
    // 9300000000000000000, which is above the signed 64-bit maximum of 9223372036854775807.
    const std::string json = std::string(R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"game.0007.smc":
      {"size": 3, "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")") +
                             stampFields + "}}}";
    EXPECT_FALSE(ParseManifest(Json(json.c_str()), RomName, read)) << stampFields;
  }
}

TEST(ManifestTest, AStampShowsAFileUnchangedOnlyWhenEveryFieldIsTheSame) {
  const TFileStamp recorded{77, 3, 1000, 2000};
  const TManifestEntry entry = ManifestEntryOf(Text("abc"), recorded);
  EXPECT_TRUE(StampShowsUnchanged(entry, recorded));
  // Each stamp differs from the recorded one in a single field: inode, size, modified time, then
  // changed time. One difference is enough to lose the shortcut.
  for (const TFileStamp& now : {TFileStamp{78, 3, 1000, 2000}, TFileStamp{77, 4, 1000, 2000},
                                TFileStamp{77, 3, 1001, 2000}, TFileStamp{77, 3, 1000, 2001}})
    EXPECT_FALSE(StampShowsUnchanged(entry, now)) << now.Inode << " " << now.Size << " " << now.ModifiedNanoseconds;
  EXPECT_FALSE(StampShowsUnchanged(ManifestEntryOf(Text("abc")), recorded));  // the older form: no stamp
  // A stamp of another length than the bytes read is of a file that changed meanwhile.
  EXPECT_FALSE(ManifestEntryOf(Text("abcd"), recorded).Stamp);

  TManifest manifest;
  manifest.Files[QStringLiteral("old")] = ManifestEntryOf(Text("abc"), TFileStamp{1, 3, 999, 999});
  manifest.Files[QStringLiteral("same tick")] = ManifestEntryOf(Text("abc"), TFileStamp{2, 3, 1000, 1000});
  // The limit itself counts as too new: 999 is kept and 1000 is dropped. A file written again
  // within the same clock tick could show the same time, so such a stamp proves nothing.
  DropStampsNotOlderThan(manifest, 1000);
  EXPECT_TRUE(manifest.Files.at(QStringLiteral("old")).Stamp);
  EXPECT_FALSE(manifest.Files.at(QStringLiteral("same tick")).Stamp);
}

// The manifest as the JSON document writes it, indented: what the manifest's
// own writer must give byte for byte.
TBytes DocumentForm(const TManifest& Manifest) {
  // QJsonObject keeps its keys sorted, so the order of insertion here does not matter. The
  // manifest's writer has to emit sorted keys itself: crc32, files, rom at the top, and ctime_ns,
  // inode, mtime_ns, sha256, size in a stamped entry.
  QJsonObject files;
  for (const auto& [name, entry] : Manifest.Files) {
    QJsonObject object{{"size", static_cast<qint64>(entry.Size)}, {"sha256", entry.Sha256}};
    if (entry.Stamp) {
      object.insert("inode", QString::number(entry.Stamp->Inode));
      object.insert("mtime_ns", QString::number(entry.Stamp->ModifiedNanoseconds));
      object.insert("ctime_ns", QString::number(entry.Stamp->ChangedNanoseconds));
    }
    files.insert(name, object);
  }
  // Width 8, base 16 and a zero as fill turn 0x00ABCDEF into 00abcdef.
  const QJsonObject root{{"rom", Manifest.Rom}, {"crc32", QStringLiteral("%1").arg(Manifest.Crc32, 8, 16, QChar(u'0'))},
                         {"files", files}};
  const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented);
  return TBytes(json.begin(), json.end());
}

TEST(ManifestTest, WrittenAsTheJsonDocumentWritesIt) {
  // The changed time is negative, as for a moment before 1970, so the sign has to be written too.
  const TFileStamp stamp{0xFEDCBA9876543210, 3, 1766321234123456789, -5};
  // The names bring in a quote, a backslash, a tab and a letter beyond ASCII, so the writer's
  // escaping is compared with Qt's in values here and in keys further down.
  for (const QString& rom : {QStringLiteral("game.smc"), QStringLiteral("Spiel \"é\" \\ 2.smc"), QStringLiteral("tab\t.smc")}) {
    TManifest manifest;
    manifest.Rom = rom;
    manifest.Crc32 = 0x00ABCDEF;
    SCOPED_TRACE(rom.toStdString());
    // Compared once before any file is added, since an empty files object has its own indented
    // form.
    EXPECT_EQ(ManifestBytes(manifest), DocumentForm(manifest));
    manifest.Files[rom + QStringLiteral(".0007.smc")] = ManifestEntryOf(Text("abc"), stamp);
    manifest.Files[rom + QStringLiteral(".0007.dec.smc")] = ManifestEntryOf(Text(""));
    // The key "a" sorts after the names starting with "S" but before those starting with "g" or
    // "t", so its place among the files changes with the ROM name.
    manifest.Files[QStringLiteral("a")] = ManifestEntryOf(Text("a"));
    EXPECT_EQ(ManifestBytes(manifest), DocumentForm(manifest));
  }
}

// The manifest as written, the same in any other JSON form (compact, keys in
// another order, escapes, names beyond ASCII as escapes or as UTF-8), reads
// as the same manifest; a name given twice is read as JSON reads it.
TEST(ManifestTest, EveryJsonFormOfAManifestReadsAlike) {
  TManifest manifest;
  manifest.Rom = QStringLiteral("Spiel é.smc");
  manifest.Crc32 = 0x89ABCDEF;
  const QString names[] = {QStringLiteral("Spiel é.0007.smc"), QStringLiteral("Spiel é.0007.dec.smc")};
  manifest.Files[names[0]] = ManifestEntryOf(Text("abc"), TFileStamp{12, 3, 1766321234123456789, 1766321234987654321});
  manifest.Files[names[1]] = ManifestEntryOf(Text(""));
  const std::string hashAbc = ManifestEntryOf(Text("abc")).Sha256.toStdString();
  const std::string hashEmpty = ManifestEntryOf(Text("")).Sha256.toStdString();
  // Keys in another order, other white space, a key of no meaning, one name
  // as an escape and one in UTF-8.
  const std::string reordered = "{\"files\":{\"Spiel \\u00e9.0007.dec.smc\":{\"sha256\":\"" + hashEmpty +
      "\",\"size\":0,\"note\":7},\r\n\t\"Spiel \xc3\xa9.0007.smc\":{\"mtime_ns\":\"1766321234123456789\","
      "\"size\":3,\"ctime_ns\":\"1766321234987654321\",\"inode\":\"12\",\"sha256\":\"" + hashAbc +
      "\"}},\"rom\":\"Spiel \xc3\xa9.smc\",\"crc32\":\"89abcdef\"}";
  const TBytes written = ManifestBytes(manifest);
  // Parsing the written bytes and printing them again as compact JSON takes out the white space
  // but keeps the data.
  const QByteArray compact =
      QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(written.data()), static_cast<qsizetype>(written.size())))
          .toJson(QJsonDocument::Compact);
  std::string reorderedUtf8 = reordered;
  // The six characters of the escape are replaced by the two UTF-8 bytes of the same letter, so
  // this form has no escapes left.
  reorderedUtf8.replace(reorderedUtf8.find("\\u00e9"), 6, "\xc3\xa9");
  for (const TBytes& form :
       {written, TBytes(compact.begin(), compact.end()), Json(reordered.c_str()), Json(reorderedUtf8.c_str())}) {
    SCOPED_TRACE(std::string(form.begin(), form.end()));
    TManifest read;
    ASSERT_TRUE(ParseManifest(form, manifest.Rom, read));
    EXPECT_EQ(read, manifest);
    EXPECT_EQ(read.Files.at(names[0]).Stamp, manifest.Files.at(names[0]).Stamp);
  }
  TManifest read;
  const std::string twice = "{\"rom\": \"game.smc\", \"crc32\": \"0000abcd\", \"files\": {\"a\": {\"size\": 3, \"sha256\": \"" +
                            hashEmpty + "\"}, \"a\": {\"size\": 3, \"sha256\": \"" + hashAbc + "\"}}}";
  // The expected hash is taken from Qt's own reading of the same text, so the test asks for
  // agreement with Qt instead of naming the first or second entry as the winner.
  const QJsonObject files = QJsonDocument::fromJson(QByteArray::fromStdString(twice)).object().value("files").toObject();
  ASSERT_TRUE(ParseManifest(Json(twice.c_str()), RomName, read));
  EXPECT_EQ(read.Files.size(), 1u);
  EXPECT_EQ(read.Files.at(QStringLiteral("a")).Sha256, files.value("a").toObject().value("sha256").toString());
}

TEST(ManifestTest, AnythingElseIsNoManifest) {
  // Some near misses are easy to overlook: 43981 is 0xABCD but a number instead of a string,
  // 2147483648 is one above the signed 32-bit maximum, and 01 has a leading zero, which JSON
  // forbids. In the last text the hash has 63 hex digits and an escaped newline, so its length of
  // 64 is right but its content is not.
  const char* const bad[] = {
      "",
      "not json",
      "[]",
      R"({"crc32": "0000abcd", "files": {}})",
      R"({"rom": "game.smc", "files": {}})",
      R"({"rom": "game.smc", "crc32": "abcd", "files": {}})",
      R"({"rom": "game.smc", "crc32": "0000ABCD", "files": {}})",
      R"({"rom": "game.smc", "crc32": 43981, "files": {}})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": []})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"a": {"size": 3}}})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"a": {"size": -1, "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"a": {"size": 1.5, "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"a": {"size": 0, "sha256": "e3b0c4"}}})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"a": {"size": 2147483648, "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"a": {"size": 01, "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"a": {"size": "0", "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"a": 0}})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {}} trailing)",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"a": {"size": 0, "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b85\n"}}})",
  };
  for (const char* text : bad) {
    TManifest read;
    EXPECT_FALSE(ParseManifest(Json(text), RomName, read)) << text;
  }
  TManifest read;
  // The plain frame shared by many of the texts above is accepted, even with no files, so their
  // refusals come from the altered part.
  EXPECT_TRUE(ParseManifest(Json(R"({"rom": "game.smc", "crc32": "0000abcd", "files": {}})"), RomName, read));
  EXPECT_EQ(read.Crc32, 0xABCDu);
}

}  // namespace

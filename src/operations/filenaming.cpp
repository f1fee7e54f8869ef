/*
 * Splits paths into folder, name and extension and builds output names from the pieces. Everything
 * rests on two positions, where the name starts and where its extension starts, so the parts
 * always join up to the original path.
 */
#include "operations/filenaming.h"

namespace {

constexpr char PathDelimiter = '/';

bool IsSeparator(QChar c) { return c == u'\\' || c == u'/' || c == u':'; }

// Index of the first character of the name part.
qsizetype NameStart(const QString& Path) {
  // Scans backwards and tests the character before i, so the result is one past the last
  // separator: "a:b/c.bin" gives 4.
  for (qsizetype i = Path.size(); i > 0; --i) {
    if (IsSeparator(Path[i - 1])) return i;
  }
  return 0;
}

// Index of the extension's dot, or the path's length when it has none.
qsizetype ExtensionStart(const QString& Path) {
  const qsizetype dot = Path.lastIndexOf(u'.');
  // A dot in a folder does not count: in "dir.v1/file" the dot is at 3 but the name starts at 7.
  // Without a dot, -1 fails the same test.
  return dot >= NameStart(Path) ? dot : Path.size();
}

// "%.4d": at least four digits with leading zeros.
QString ArchiveNumber(uint16_t Index) { return QStringLiteral("%1").arg(Index, 4, 10, QChar(u'0')); }

}  // namespace

QString NamePart(const QString& Path) { return Path.mid(NameStart(Path)); }

QString FolderPart(const QString& Path) { return Path.left(NameStart(Path)); }

QString ExtensionOf(const QString& Path) { return Path.mid(ExtensionStart(Path)); }

QString ReplaceExtension(const QString& Path, const QString& Extension) {
  return Path.left(ExtensionStart(Path)) + Extension;
}

QString WithTrailingDelimiter(const QString& Folder) {
  // A colon does not count here, so "C:" becomes "C:/".
  if (Folder.endsWith(u'\\') || Folder.endsWith(u'/')) return Folder;
  return Folder + QChar(PathDelimiter);
}

QString ArchiveFileName(const QString& RomFileName, uint16_t Index) {
  // The number goes in front of the old extension, as part of the new one. Index 12345 keeps all
  // five digits.
  return ReplaceExtension(RomFileName, u'.' + ArchiveNumber(Index) + ExtensionOf(RomFileName));
}

QString DecompressedFileName(const QString& Path) {
  // Only the last dot matters, so "game.0007.smc" becomes "game.0007.dec.smc", the name
  // DefaultDecompressedFileName builds directly.
  return ReplaceExtension(Path, QStringLiteral(".dec") + ExtensionOf(Path));
}

QString DefaultDecompressedFileName(const QString& RomFileName, uint16_t Index) {
  return ReplaceExtension(RomFileName,
                          u'.' + ArchiveNumber(Index) + QStringLiteral(".dec") + ExtensionOf(RomFileName));
}

/*
 * Cuts paths at two points, the start of the name (NameStart) and the dot of the extension
 * (ExtensionStart), and joins the pieces into output names. Both work on the text alone and take
 * the system as a parameter, so either system's rules can be applied on any host. The last two
 * functions expect a name already without its folder and judge it by Windows' rules.
 */
#include "system/filenaming.h"

#include <QStringList>
#include <algorithm>
#include <charconv>

namespace {

bool IsSeparator(QChar c, TPathSystem System) {
  if (System == TPathSystem::Posix) return c == u'/';
  return c == u'\\' || c == u'/' || c == u':';
}

QChar PathDelimiter(TPathSystem System) { return System == TPathSystem::Posix ? u'/' : u'\\'; }

// Index of the first character of the name part.
qsizetype NameStart(const QString& Path, TPathSystem System) {
  // i is one past the character looked at, so it is the answer as it stands; a path that ends in a
  // separator gives its own length, and so an empty name.
  for (qsizetype i = Path.size(); i > 0; --i) {
    if (IsSeparator(Path[i - 1], System)) return i;
  }
  return 0;
}

// Index of the extension's dot, or the path's length when it has none.
qsizetype ExtensionStart(const QString& Path, TPathSystem System) {
  // A dot in a folder starts no extension: in "v1.2/game" the dot is at 2 and the name starts at
  // 5. Without a dot, the -1 fails the same test.
  const qsizetype dot = Path.lastIndexOf(u'.');
  return dot >= NameStart(Path, System) ? dot : Path.size();
}

// "%.4d": at least four digits with leading zeros.
QString ArchiveNumber(uint16_t Index) { return QString::number(Index).rightJustified(4, u'0'); }

}  // namespace

QString NamePart(const QString& Path, TPathSystem System) { return Path.mid(NameStart(Path, System)); }

QString FolderPart(const QString& Path, TPathSystem System) { return Path.left(NameStart(Path, System)); }

QString ExtensionOf(const QString& Path, TPathSystem System) { return Path.mid(ExtensionStart(Path, System)); }

QString ReplaceExtension(const QString& Path, const QString& Extension, TPathSystem System) {
  const QStringView kept = QStringView(Path).left(ExtensionStart(Path, System));
  QString replaced;
  replaced.reserve(kept.size() + Extension.size());
  return replaced.append(kept).append(Extension);
}

QString WithTrailingDelimiter(const QString& Folder, TPathSystem System) {
  // On Windows a colon does not count as a delimiter here, so "C:" becomes "C:\".
  if (Folder.endsWith(PathDelimiter(System)) || Folder.endsWith(u'/')) return Folder;
  return Folder + PathDelimiter(System);
}

QString ArchiveFileName(const QString& RomFileName, uint16_t Index, TPathSystem System) {
  return TArchiveFileNames(RomFileName, System).Of(Index);
}

TArchiveFileNames::TArchiveFileNames(const QString& RomFileName, TPathSystem System)
    : FStem(RomFileName.left(ExtensionStart(RomFileName, System))), FExtension(ExtensionOf(RomFileName, System)) {}

QString TArchiveFileNames::Of(uint16_t Index) const {
  // "%.4d": at least four digits with leading zeros, as ArchiveNumber.
  char digits[8];
  // A 16-bit number has at most five digits, so the buffer suffices; to_chars writes no
  // terminator, so count has to go along with the digits.
  const auto count = static_cast<qsizetype>(std::to_chars(digits, digits + sizeof digits, Index).ptr - digits);
  constexpr qsizetype LeastDigits = 4;
  QString name;
  name.reserve(FStem.size() + 1 + std::max(count, LeastDigits) + FExtension.size());
  name.append(FStem).append(u'.');
  // Index 7 has one digit and gets three zeros; 12345 has five and gets none.
  for (qsizetype i = count; i < LeastDigits; ++i) name.append(u'0');
  return name.append(QLatin1String(digits, count)).append(FExtension);
}

QString DecompressedFileName(const QString& Path, TPathSystem System) {
  // The extension kept after ".dec": part7.bin -> part7.dec.bin.
  const qsizetype extension = ExtensionStart(Path, System);
  QString name;
  name.reserve(Path.size() + 4);
  return name.append(QStringView(Path).left(extension)).append(QLatin1String(".dec")).append(QStringView(Path).mid(extension));
}

QString DefaultDecompressedFileName(const QString& RomFileName, uint16_t Index, TPathSystem System) {
  // ExtensionOf puts back the extension that ReplaceExtension takes off.
  return ReplaceExtension(
      RomFileName, u'.' + ArchiveNumber(Index) + QStringLiteral(".dec") + ExtensionOf(RomFileName, System), System);
}

bool IsWindowsDeviceName(const QString& NamePart) {
  static const QStringList devices = [] {
    QStringList names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
    for (int i = 1; i <= 9; ++i) names << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
    return names;
  }();
  // Just the part before the first dot is compared, so "nul.tar.gz" is a device too, and so is
  // "con .txt" once trimmed.
  return devices.contains(NamePart.section(u'.', 0, 0).trimmed(), Qt::CaseInsensitive);
}

QString NameRefusalReason(const QString& NamePart, TPathSystem System) {
  if (System != TPathSystem::Windows) return {};
  // Asked before the test for a trailing dot, so "nul." is refused as a device.
  if (IsWindowsDeviceName(NamePart))
    return QStringLiteral("Windows reserves the name \"%1\" for a device").arg(NamePart.section(u'.', 0, 0));
  if (NamePart.endsWith(u'.') || NamePart.endsWith(u' '))
    return QStringLiteral("Windows cannot hold a name that ends in a dot or a space");
  return {};
}

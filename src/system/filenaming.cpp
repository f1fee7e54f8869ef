#include "system/filenaming.h"

#include <QStringList>

namespace {

bool IsSeparator(QChar c, TPathSystem System) {
  if (System == TPathSystem::Posix) return c == u'/';
  return c == u'\\' || c == u'/' || c == u':';
}

QChar PathDelimiter(TPathSystem System) { return System == TPathSystem::Posix ? u'/' : u'\\'; }

// Index of the first character of the name part.
qsizetype NameStart(const QString& Path, TPathSystem System) {
  for (qsizetype i = Path.size(); i > 0; --i) {
    if (IsSeparator(Path[i - 1], System)) return i;
  }
  return 0;
}

// Index of the extension's dot, or the path's length when it has none.
qsizetype ExtensionStart(const QString& Path, TPathSystem System) {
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
  return Path.left(ExtensionStart(Path, System)) + Extension;
}

QString WithTrailingDelimiter(const QString& Folder, TPathSystem System) {
  if (Folder.endsWith(PathDelimiter(System)) || Folder.endsWith(u'/')) return Folder;
  return Folder + PathDelimiter(System);
}

QString ArchiveFileName(const QString& RomFileName, uint16_t Index, TPathSystem System) {
  return ReplaceExtension(RomFileName, u'.' + ArchiveNumber(Index) + ExtensionOf(RomFileName, System), System);
}

QString DecompressedFileName(const QString& Path, TPathSystem System) {
  return ReplaceExtension(Path, QStringLiteral(".dec") + ExtensionOf(Path, System), System);
}

QString DefaultDecompressedFileName(const QString& RomFileName, uint16_t Index, TPathSystem System) {
  return ReplaceExtension(
      RomFileName, u'.' + ArchiveNumber(Index) + QStringLiteral(".dec") + ExtensionOf(RomFileName, System), System);
}

bool IsWindowsDeviceName(const QString& NamePart) {
  static const QStringList devices = [] {
    QStringList names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
    for (int i = 1; i <= 9; ++i) names << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
    return names;
  }();
  return devices.contains(NamePart.section(u'.', 0, 0).trimmed(), Qt::CaseInsensitive);
}

QString NameRefusalReason(const QString& NamePart, TPathSystem System) {
  if (System != TPathSystem::Windows) return {};
  if (IsWindowsDeviceName(NamePart))
    return QStringLiteral("Windows reserves the name \"%1\" for a device").arg(NamePart.section(u'.', 0, 0));
  if (NamePart.endsWith(u'.') || NamePart.endsWith(u' '))
    return QStringLiteral("Windows cannot hold a name that ends in a dot or a space");
  return {};
}

// How output file names are made from the ROM's name and from chosen names.
// What ends a folder part depends on the system: on Linux and macOS a file
// name may hold a backslash or a colon, so only the slash ends a folder part;
// on Windows the backslash, the slash and the colon (the drive) all do. Each
// function follows the host's rules unless told another system's.
#pragma once

#include <QString>
#include <cstdint>

enum class TPathSystem { Posix, Windows };

#ifdef Q_OS_WIN
inline constexpr TPathSystem HostPathSystem = TPathSystem::Windows;
#else
inline constexpr TPathSystem HostPathSystem = TPathSystem::Posix;
#endif

// Everything after the last separator (the whole path without one).
QString NamePart(const QString& Path, TPathSystem System = HostPathSystem);
// Everything up to and including the last separator (empty without one).
QString FolderPart(const QString& Path, TPathSystem System = HostPathSystem);
// From the last dot of the name part to the end, dot included; empty without a dot.
QString ExtensionOf(const QString& Path, TPathSystem System = HostPathSystem);
// The path without its extension, followed by Extension.
QString ReplaceExtension(const QString& Path, const QString& Extension, TPathSystem System = HostPathSystem);
// Folder with the system's path delimiter appended unless it already ends in
// one (on Windows a slash counts as well).
QString WithTrailingDelimiter(const QString& Folder, TPathSystem System = HostPathSystem);

// game.smc, archive 7 -> game.0007.smc
QString ArchiveFileName(const QString& RomFileName, uint16_t Index, TPathSystem System = HostPathSystem);
// The archive file names of one ROM file name, as ArchiveFileName makes
// them, each in one step: the ROM's name is taken apart once, not again for
// every archive of an extraction.
class TArchiveFileNames {
 public:
  explicit TArchiveFileNames(const QString& RomFileName, TPathSystem System = HostPathSystem);
  QString Of(uint16_t Index) const;

 private:
  QString FStem;       // the ROM's file name without its extension
  QString FExtension;  // the extension, dot included (ExtensionOf)
};
// part7.bin -> part7.dec.bin; part7 -> part7.dec
QString DecompressedFileName(const QString& Path, TPathSystem System = HostPathSystem);
// game.smc, archive 7 -> game.0007.dec.smc
QString DefaultDecompressedFileName(const QString& RomFileName, uint16_t Index,
                                    TPathSystem System = HostPathSystem);

// Why NamePart (a file name without its folder) cannot be a file's name on
// System, or empty when it can. Windows holds no file named after a device
// (IsWindowsDeviceName) and drops a trailing dot or space, so such a name is
// refused there, never silently changed; elsewhere every such name is an
// ordinary file's.
QString NameRefusalReason(const QString& NamePart, TPathSystem System = HostPathSystem);
// Whether NamePart names a device on Windows: CON, PRN, AUX, NUL, COM1-9 or
// LPT1-9, in any case, with any extension ("nul.txt" opens the null device
// as "nul" does).
bool IsWindowsDeviceName(const QString& NamePart);

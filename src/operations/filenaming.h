// How output file names are made from the ROM's name and from chosen names.
// Backslash, slash and colon all end a folder part, on every system, so that
// names typed the way the ROM's users write them behave the same everywhere.
#pragma once

#include <QString>
#include <cstdint>

// Everything after the last backslash, slash or colon (the whole path without one).
QString NamePart(const QString& Path);
// Everything up to and including the last backslash, slash or colon (empty without one).
QString FolderPart(const QString& Path);
// From the last dot of the name part to the end, dot included; empty without a dot.
QString ExtensionOf(const QString& Path);
// The path without its extension, followed by Extension.
QString ReplaceExtension(const QString& Path, const QString& Extension);
// Folder with the path delimiter appended unless it ends in a backslash or a slash.
QString WithTrailingDelimiter(const QString& Folder);

// game.smc, archive 7 -> game.0007.smc
QString ArchiveFileName(const QString& RomFileName, uint16_t Index);
// part7.bin -> part7.dec.bin; part7 -> part7.dec
QString DecompressedFileName(const QString& Path);
// game.smc, archive 7 -> game.0007.dec.smc
QString DefaultDecompressedFileName(const QString& RomFileName, uint16_t Index);

// Packing a folder back into the image: the reverse of extracting every
// archive. The folder holds files named as extraction names them from the
// ROM's file name. For archive k, with A its archive file and D its
// decompressed file in the folder:
//   1. k looks compressed, D exists and differs from k's unpacked bytes:
//      k's new data is D compressed, stored as a stream (raw flag cleared).
//   2. A exists and differs from k's stored bytes (Size bytes, the pad byte
//      included): k's new data is A, the raw flag as it was. When k is padded
//      and A is exactly Size bytes long, A's last byte is taken for the pad
//      byte when it is 0 or k's pad byte in the image: the data is A without
//      it (an edit in place keeps the length), and data equal to k's own is
//      no change. Any other last byte is data, and no byte of A is dropped.
//   3. Both: a conflict. Neither: k stays as it is. Files that match no
//      archive are ignored.
// All changes go in at once as one change set (document/changeset.h), or
// none of them. Only regular files inside the folder are read (the folder
// itself may be reached through a link): a symbolic link, a folder, a pipe or
// a device at an archive's file name is a problem, and nothing goes in.
//
// With the folder's manifest (document/manifest.h), the rules see only the
// files edited since extraction: those that differ from their entry or have
// none. A file that matches its entry is never compared with the image, so a
// file left stale by an earlier pack (the archive file beside a decompressed
// file that went in) does not count as an edit. Without a manifest, or with
// one taken from another image (its CRC-32 is not this image's), every file
// is compared with the image, with a warning.
//
// The decompressed file of an archive stored raw (one whose first word only
// looks like an unpacked size) never goes in as a stream: its bytes were
// decoded from the archives behind it as they lay then. Edited, it is a
// problem when the manifest has an entry for it, and ignored with a warning
// when it has none (or there is no manifest).
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "document/changeset.h"
#include "document/manifest.h"
#include "rom/romimage.h"
#include "system/progress.h"

// Packs Folder into Rom (loaded from a file named RomFileName, whose name
// part names the files) by the rules above, all or nothing, with decompressed
// files encoded as Encoding says (Greedy or Smallest). A refused or unchanged
// pack leaves Rom exactly as it was. Refused when no file of Folder is named
// after an archive of Rom, or when its manifest is damaged. Progress counts
// each archive twice, read and then planned, and may stop the pack before any
// change is made (Cancelled, Rom as it was). Once the image is saved over the
// ROM file, RecordPackedFiles (document/manifest.h) records the files put back.
// BeforeChanges, when given, is told of the archives an accepted pack
// changes just before it writes into Rom.
TChangeOutcome PackFolderInto(TRomImage& Rom, const QString& RomFileName, const QString& Folder,
                              TEncoding Encoding = TEncoding::Greedy, IProgress& Progress = NoProgress(),
                              const TBeforeChanges& BeforeChanges = {});

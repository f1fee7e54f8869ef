// The opened ROM as one object, under both front ends: its path, its bytes as
// opened, the image now with its archive table, whether it changed, the
// history of its changes, and the operations on it. Each operation is all or
// nothing and returns its outcome (a failure of the file layer throws
// TOperationError and changes nothing); the window and the command line only
// word the outcomes. The image keeps the length of the file opened.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "document/edithistory.h"
#include "document/folderpack.h"
#include "document/patchapplication.h"
#include "patch/patchresult.h"
#include "system/platformfiles.h"
#include "system/progress.h"
#include "document/replacement.h"
#include "rom/archivearea.h"
#include "rom/romimage.h"

struct TSaveOutcome {
  // False: nothing was written, since Path is the file opened and another
  // program changed it since (with TChangedOnDisk::Keep).
  bool Written = false;
  // Written over the file opened, but the manifests of these folders, packed
  // into the image since it was opened, could not be rewritten: their
  // messages. Their files then count as edited next time, nothing worse.
  QStringList ManifestFailures;
};
// What Save does when the file opened was changed by another program since.
enum class TChangedOnDisk { Keep, Overwrite };

class TRomDocument {
 public:
  // Reads the file Path whole and builds its archive table; returns the
  // total size of all archives as the table gives it. Whatever was open is
  // replaced, and a new history starts. Throws TOperationError when the file
  // cannot be read; the document is then as it was.
  int32_t Open(const QString& Path);
  // The same with the file read and its table built aside (RunStepAside, how
  // far unknown): nothing, with the document as it was, when Progress asked
  // to stop meanwhile.
  std::optional<int32_t> Open(const QString& Path, IProgress& Progress);
  // Opens Path for reading the directory and the archives only (info,
  // diff): the image holds the bytes the directory can reach, not a byte
  // more (a file of 2 GiB takes no 2 GiB), and FileLength the file's length.
  // Such a document is never saved (Save throws TOperationError).
  int32_t OpenForReading(const QString& Path);
  // The length of the file opened (of the image, unless OpenForReading cut it).
  int64_t FileLength() const { return FFileLength; }
  // Lets the ROM go: no path, no image, no history.
  void Close();

  const QString& Path() const { return FPath; }
  const TRomImage& Image() const { return FImage; }
  std::span<const uint8_t> Bytes() const { return BytesOf(FImage); }
  // The file's bytes as opened: where a patch starts from.
  std::span<const uint8_t> OpenedBytes() const { return BytesOf(FOpened); }
  // The ROM as opened, bytes and table.
  const TRomImage& Opened() const { return FOpened; }
  // The image differs from the file as opened, or as last saved.
  bool Modified() const;

  // Puts Data in place of archive Index, encoded as asked (ReplaceArchiveData):
  // one step of the history when the image changed.
  TReplacementOutcome ReplaceArchive(uint16_t Index, std::span<const uint8_t> Data, TEncoding Encoding);
  // Puts in the smallest stream that Refused, ReplaceArchive's outcome for
  // the same Index and image with SmallestFits, measured, without encoding it
  // again: one step of the history, as ReplaceArchive.
  TReplacementOutcome ReplaceWithSmallest(uint16_t Index, const TReplacementOutcome& Refused);
  // Packs the folder's files, named from the ROM's path, back into the image
  // (PackFolder): one step of the history when the image changed. Saving over
  // the file opened later records the files put back in the folder's
  // manifest, so that the next pack starts from the image as saved.
  // A pack that Progress stopped (Cancelled) changes nothing.
  TPackOutcome PackFolder(const QString& Folder, TEncoding Encoding = TEncoding::Greedy,
                          IProgress& Progress = NoProgress());
  // Puts in the smallest streams that Refused, PackFolder's outcome for the
  // same Folder and image with SmallestFits, measured, without encoding them
  // again: one step of the history, as PackFolder.
  TPackOutcome PackSmallest(const QString& Folder, const TPackOutcome& Refused);
  // Writes the image whole to Path, which it makes the state that Modified
  // compares with, holding the file's lock while it writes (TFileBeingChanged
  // when another program holds it). When Path names the document's file and
  // another program changed that file since, nothing is written unless
  // IfChanged says Overwrite: the caller may ask and save again. Once
  // written, Path is the document's file (Save As), while the bytes as opened
  // stay what the marks and a patch compare with. Throws TOperationError.
  TSaveOutcome Save(const QString& Path, TChangedOnDisk IfChanged = TChangedOnDisk::Overwrite);
  // Applies Patch, a BPS or IPS file's bytes named Name, to the image now
  // (ApplyPatchToImage): one step of the history when the image changed.
  TApplyOutcome ApplyPatch(std::span<const uint8_t> Patch, const QString& Name);
  // Writes the patch from the bytes as opened to the image now (WritePatchFile).
  TPatchOutcome WritePatch(const QString& Path) const;
  // The same under Progress: nothing, with nothing written, when it stopped.
  std::optional<TPatchOutcome> WritePatch(const QString& Path, IProgress& Progress) const;

  bool CanUndo() const { return FHistory.CanUndo(); }
  bool CanRedo() const { return FHistory.CanRedo(); }
  // The step that Undo / Redo would take back or make again.
  std::optional<TEditLabel> UndoLabel() const;
  std::optional<TEditLabel> RedoLabel() const;
  // The image as it was before the last step done / after the next one
  // undone, byte for byte; nothing when there is no such step.
  void Undo();
  void Redo();
  const TEditHistory& History() const { return FHistory; }

  // Whether archive Index differs from the ROM as opened in its stored bytes
  // (the pad byte left out), its size or its flags.
  bool ArchiveChanged(uint16_t Index) const { return Index < FChanged.size() && FChanged[Index]; }
  // Where the archives end and the room they have left, in the image now.
  TArchiveArea Area() const { return DescribeArchiveArea(FImage); }

 private:
  static std::span<const uint8_t> BytesOf(const TRomImage& Rom) {
    return {Rom.Data(), static_cast<std::size_t>(Rom.Size())};
  }
  // Which archives of Image differ from the ROM as opened.
  std::vector<bool> ChangedArchives(const TRomImage& Image) const;
  // An accepted pack of Folder makes Changed the image, as one step.
  void CommitPack(TRomImage&& Changed, const QString& Folder, const TPackOutcome& Outcome);
  // Makes Changed the image, recorded as one step named Label.
  void Commit(TRomImage&& Changed, const TEditLabel& Label);

  QString FPath;                     // the document's file: the one opened, or saved as since
  int64_t FFileLength = 0;           // its length when opened
  bool FReadOnly = false;            // opened by OpenForReading: the image may be the file's first bytes only
  std::optional<TFileIdentity> FOpenedIdentity;  // that file as read or last written, to see another program's change
  TRomImage FImage;                  // the image now and its table
  TRomImage FOpened;                 // the file as opened and its table
  std::optional<std::vector<uint8_t>> FSavedBytes;  // the image as last saved, once saved
  TEditHistory FHistory;             // the changes since the file was opened
  std::vector<bool> FChanged;        // per archive: differs from the ROM as opened
  // The folders packed into the image since it was opened, with the files
  // each put back: recorded in their manifests once the image is saved over
  // the file opened (a manifest names that file; a copy saved elsewhere is
  // not what the folder was extracted from).
  struct TPackedFolder {
    QString Folder;
    std::vector<TPutBackFile> PutBack;
  };
  std::vector<TPackedFolder> FPackedFolders;
};

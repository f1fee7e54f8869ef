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
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "document/edithistory.h"
#include "document/folderpack.h"
#include "document/patchapplication.h"
#include "patch/patchresult.h"
#include "system/platformfiles.h"
#include "system/progress.h"
#include "system/romfile.h"
#include "document/changeset.h"
#include "rom/archivearea.h"
#include "rom/romimage.h"

// Where WriteOutputs puts the image now.
struct TImageOutputs {
  QStringList Files;     // every file the image goes to but the file opened
  bool InPlace = false;  // the image goes over the file opened too
  QString Patch;         // a patch from the bytes as opened to the image now (.bps or .ips); empty for none
};

struct TWriteOutcome {
  // False: nothing was written, since the patch asked for could not be made
  // (Patch says why), or the file opened was to be written over and another
  // program changed it since (with TChangedOnDisk::Keep).
  bool Written = false;
  TPatchOutcome Patch;  // the patch asked for: made, or why not
  // Written over the file opened, but the manifests of these folders, packed
  // into the image since it was opened, could not be rewritten: their
  // messages. Their files then count as edited next time, nothing worse.
  QStringList ManifestFailures;
};
// What a write over the file opened does when another program changed it since.
enum class TChangedOnDisk { Keep, Overwrite };

// Whether the document keeps an undo history: the window does; a command
// of the command line, which makes one change and writes it, does not.
enum class TUndoHistory { Kept, None };
// Whether a document without a history keeps the image as opened once the
// image changes. A command that writes no patch needs it no longer: its one
// change is made on it rather than on a copy (a change set writes into the
// image only once it was checked whole, so a refused one leaves it as it
// was), and the document then writes no patch, counts every archive as
// changed, and counts as modified until it is written over its file.
enum class TOpenedImage { Kept, GivenUpOnChange };

class TRomDocument {
 public:
  explicit TRomDocument(TUndoHistory History = TUndoHistory::Kept, TOpenedImage Opened = TOpenedImage::Kept)
      : FKeepsHistory(History == TUndoHistory::Kept),
        FGivesUpOpened(History == TUndoHistory::None && Opened == TOpenedImage::GivenUpOnChange) {}

  // Reads the file Path whole, takes off a copier's header unless Detection
  // is Off, and builds the image's archive table; returns the total size of
  // all archives as the table gives it. Whatever was open is replaced, and a
  // new history starts. Throws TOperationError when the file cannot be read;
  // the document is then as it was.
  int32_t Open(const QString& Path, THeaderDetection Detection = THeaderDetection::Detect);
  // The same with the file read and its table built aside (RunStepAside, how
  // far unknown): nothing, with the document as it was, when Progress asked
  // to stop meanwhile.
  std::optional<int32_t> Open(const QString& Path, IProgress& Progress,
                              THeaderDetection Detection = THeaderDetection::Detect);
  // The same for a command that then writes the file over itself: the
  // file's lock is taken before the read and held until the document is
  // closed or opens another, so that no other writer comes between the read
  // and the write (TFileBeingChanged when another program holds it).
  int32_t OpenLocked(const QString& Path, THeaderDetection Detection = THeaderDetection::Detect);
  // Opens Path for reading the directory and the archives only (info,
  // diff): the image holds the bytes the directory can reach behind any
  // header, not a byte more (a file of 2 GiB takes no 2 GiB), and FileSize
  // is still the file's length. Such a document is never written (Save and
  // WriteOutputs throw TOperationError).
  int32_t OpenForReading(const QString& Path, THeaderDetection Detection = THeaderDetection::Detect);
  // Lets the ROM go: no path, no image, no history, no lock.
  void Close();

  const QString& Path() const { return FPath; }
  // The copier's header of the file opened, empty without one.
  std::span<const uint8_t> Header() const { return FHeader; }
  // The length of the file opened (and of every file saved): header and image.
  int64_t FileSize() const {
    return FReadOnly ? FFileLength : static_cast<int64_t>(FHeader.size()) + Image().Size();
  }
  // Why the image now does not look like an image of the game (its
  // directory is not plausible, DirectoryFault); nothing when it does, and
  // for an empty file, which is no image of anything and misleads nobody.
  // The image now: a patch applied may be what makes a file an image.
  std::optional<QString> NotAnImageReason() const;
  const TRomImage& Image() const { return FImageIsOpened ? FOpened : FImage; }
  std::span<const uint8_t> Bytes() const { return BytesOf(Image()); }
  // The image as opened (the file's bytes behind any header): where a patch
  // starts from.
  std::span<const uint8_t> OpenedBytes() const { return BytesOf(FOpened); }
  // The image differs from the file as opened, or as last saved.
  bool Modified() const;

  // Puts Data in place of archive Index, encoded as asked (ReplaceArchiveData):
  // one step of the history when the image changed, named Kind.
  TChangeOutcome ReplaceArchive(uint16_t Index, std::span<const uint8_t> Data, TEncoding Encoding,
                                TEditKind Kind = TEditKind::ReplaceArchive);
  // Packs the folder's files, named from the ROM's path, back into the image
  // (PackFolderInto): one step of the history when the image changed. Saving over
  // the file opened later records the files put back in the folder's
  // manifest, so that the next pack starts from the image as saved.
  // A pack that Progress stopped (Cancelled) changes nothing.
  TChangeOutcome PackFolder(const QString& Folder, TEncoding Encoding = TEncoding::Greedy,
                            IProgress& Progress = NoProgress());
  // Puts in the smallest streams that Refused measured, Refused being the
  // outcome of ReplaceArchive or PackFolder for the image now, with
  // SmallestFits: one step of the history, as the call that was refused.
  TChangeOutcome UseSmallest(const TChangeOutcome& Refused);
  // The one way out: writes the image now, behind the header of the file
  // opened, to every file of Outputs, over the document's file (InPlace) and
  // the patch (between the images, without the header), all or none, the
  // file opened last. The patch is made and verified first: one that cannot be made
  // writes nothing. Over the file opened, under its lock (the one OpenLocked
  // holds, or one taken only while writing), which makes it the state
  // Modified compares with and records the files that packs put back in
  // their folders' manifests; when another program changed the file since it
  // was opened, nothing is written unless IfChanged says Overwrite. Throws
  // TOperationError (TFileBeingChanged when another program holds the lock).
  // An output that is a stream (a device, a FIFO, "-" for the standard
  // output: OutputKindOf) is written into once every file is in place; a
  // patch on the standard output is BPS.
  TWriteOutcome WriteOutputs(const TImageOutputs& Outputs, TChangedOnDisk IfChanged = TChangedOnDisk::Overwrite);
  // Save and Save As: WriteOutputs over the document's file when Path names
  // it; otherwise the header and the image to Path, under Path's lock when it exists, which
  // makes it the state that Modified compares with. Once written, Path is the
  // document's file (Save As), while the bytes as opened stay what the marks
  // and a patch compare with. A stream at Path (OutputKindOf) is written into
  // and never becomes the document's file.
  TWriteOutcome Save(const QString& Path, TChangedOnDisk IfChanged = TChangedOnDisk::Overwrite);
  // Applies Patch, a BPS or IPS file's bytes named Name, to the image now
  // (ApplyPatchToImage): one step of the history when the image changed.
  TApplyOutcome ApplyPatch(std::span<const uint8_t> Patch, const QString& Name);
  // Writes the patch from the image as opened to the image now
  // (WritePatchFile), both without the header.
  TPatchOutcome WritePatch(const QString& Path) const;
  // The same under Progress: nothing, with nothing written, when it stopped.
  std::optional<TPatchOutcome> WritePatch(const QString& Path, IProgress& Progress) const;

  bool CanUndo() const { return FHistory.CanUndo(); }
  bool CanRedo() const { return FHistory.CanRedo(); }
  // The step that Undo / Redo would take back or make again.
  std::optional<TEditLabel> UndoLabel() const;
  std::optional<TEditLabel> RedoLabel() const;
  // Undo gives the image back as it was before the last step done, Redo as
  // it was after the next step undone, byte for byte; each does nothing when
  // there is no such step.
  void Undo();
  void Redo();
  // The history itself, for what it keeps (bench/undo_memory).
  const TEditHistory& History() const { return FHistory; }

  // Whether archive Index differs from the ROM as opened in its stored bytes
  // (the pad byte left out), its size or its flags.
  bool ArchiveChanged(uint16_t Index) const { return Index < FChanged.size() && FChanged[Index]; }
  // Where the archives end and the room they have left, in the image now.
  TArchiveArea Area() const { return DescribeArchiveArea(Image()); }

 private:
  static std::span<const uint8_t> BytesOf(const TRomImage& Rom) {
    return {Rom.Data(), static_cast<std::size_t>(Rom.Size())};
  }
  // Which archives of Image differ from the ROM as opened.
  std::vector<bool> ChangedArchives(const TRomImage& Image) const;
  // An accepted change set makes Changed the image, as one step named Label;
  // a folder's pack is noted for Folder's manifest. Outcome's smallest
  // streams learn what the set was.
  void CommitChanges(TRomImage&& Changed, const TEditLabel& Label, const QString& Folder,
                     TChangeOutcome& Outcome);
  // Makes Changed the image, recorded as one step named Label (when the
  // document keeps a history).
  void Commit(TRomImage&& Changed, const TEditLabel& Label);
  // Notes what an accepted change set was (CommitChanges); whether it
  // changed the image, and is to be committed.
  bool NoteChanges(const TEditLabel& Label, const QString& Folder, TChangeOutcome& Outcome);
  // Runs Make on the image to change and commits what it did (CommitChanges).
  template <typename Change>
  TChangeOutcome ChangeImage(const TEditLabel& Label, const QString& Folder, Change&& Make);
  // The same for a change set, with a history made on the image itself, with
  // no copy of it: Make(Image, BeforeChanges) calls BeforeChanges
  // (TBeforeChanges) before it writes into the image.
  template <typename Change>
  TChangeOutcome ChangeImageInPlace(const TEditLabel& Label, const QString& Folder, Change&& Make);
  // The folders packed since the file was opened: their manifests record the
  // image as now written over it. The failures' messages.
  QStringList RecordPackedFolders() const;
  // Throws TOperationError for a document opened by OpenForReading.
  void RefuseWritingIfReadOnly() const;
  // Throws TOperationError once the image as opened, a patch's start, is given up.
  void RefusePatchIfOpenedGivenUp() const;
  // The image now is what the document's file holds.
  void NoteSaved();
  // Shared by both opens; Lock is the lock taken before the read, if any.
  std::optional<int32_t> OpenWith(const QString& Path, IProgress& Progress, std::unique_ptr<TRomFileLock> Lock,
                                  THeaderDetection Detection);

  bool FKeepsHistory = true;
  bool FGivesUpOpened = false;       // TOpenedImage::GivenUpOnChange
  bool FOpenedGivenUp = false;       // a change was made on the image as opened: FOpened is empty
  bool FWrittenSinceGivenUp = false;  // since then written over the document's file
  QString FPath;                     // the document's file: the one opened, or saved as since
  std::vector<uint8_t> FHeader;      // the copier's header of the file opened, empty without one
  int64_t FFileLength = 0;           // opened by OpenForReading: the file's length
  bool FReadOnly = false;            // opened by OpenForReading: the image may be the first bytes only
  std::unique_ptr<TRomFileLock> FLock;  // held from before the read, when opened by OpenLocked
  std::optional<TFileIdentity> FOpenedIdentity;  // that file as read or last written, to see another program's change
  TRomImage FImage;                  // the image now and its table, unless FImageIsOpened
  bool FImageIsOpened = false;       // no history and nothing committed: FOpened is the image now, FImage empty
  TRomImage FOpened;                 // the image as opened and its table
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

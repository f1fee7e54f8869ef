// The undo history of an opened ROM. Each change of the image is one step
// that keeps only what the change touched. A replacement moves every archive
// behind the replaced one by the same distance, so a step is, first, the
// moves of the archives whose bytes only changed place (found from the
// tables before and after), and then the byte ranges that still differ once
// those moves are taken back (the replaced archive, the directory's words,
// the pad bytes) with the records that differ. A step holds the bytes that
// are not in the image at the moment, so undoing and redoing swap them with
// the image's; undoing also keeps the bytes that the moves back overwrite
// and redoing does not write again (the end that a grown archive had taken
// over). A replacement of the first archive of a large image thus costs
// kilobytes, not the megabytes behind it.
//
// A change made on the image itself, with no copy of the image before it,
// is recorded from the bytes it may overwrite, kept beforehand (Begin): the
// bytes it only moves are found again once it is made.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "rom/archiverepack.h"
#include "rom/romimage.h"

// What a step did, for the Edit menu to name it.
enum class TEditKind {
  ReplaceArchive,        // Compress & Replace or a dropped file; Index: the archive
  ReplaceFromImage,      // an edited picture of the archive's tiles put back; Index: the archive
  ReplaceAllFromFolder,  // the files of a folder put back at once
  ApplyPatch,            // a patch file applied; Name: the file's name
};

struct TEditLabel {
  TEditLabel(TEditKind AKind = TEditKind::ReplaceArchive, uint16_t AIndex = 0, QString AName = {})
      : Kind(AKind), Index(AIndex), Name(std::move(AName)) {}

  TEditKind Kind;
  uint16_t Index;
  QString Name;

  friend bool operator==(const TEditLabel&, const TEditLabel&) = default;
};

// All steps together keep at most this many bytes; the oldest go first.
inline constexpr std::size_t HistoryByteLimit = std::size_t{256} << 20;

class TEditHistory {
 public:
  explicit TEditHistory(std::size_t ByteLimit = HistoryByteLimit) : FByteLimit(ByteLimit) {}

  // Records the change from Before to After as one step named Label, after
  // the steps done so far: the steps undone are dropped, and then the oldest
  // steps while all of them keep more than the limit (the new one too, should
  // it alone be larger). Before and After have the same length, which every
  // change keeps; a patch may change the number of archives. Records nothing
  // and returns false when they are equal.
  bool Record(const TRomImage& Before, const TRomImage& After, const TEditLabel& Label);

  // An image's table and the bytes of some of its ranges, taken before a
  // change is made on the image itself.
  class TBeforeChange {
   private:
    friend class TEditHistory;
    std::vector<TArchiveRecord> FTable;
    std::vector<TImageRange> FRanges;  // ascending, apart
    std::vector<uint8_t> FBytes;       // the bytes of every range, in order
    int32_t FSize = 0;
  };
  // Keeps Image's table and the bytes of Ranges (ascending, apart, inside
  // the image): every byte a change about to be made on Image may alter,
  // but for the bytes of archives that it only moves, which keep their
  // size (RebuildMayOverwrite names them for a rebuild).
  static TBeforeChange Begin(const TRomImage& Image, std::vector<TImageRange> Ranges);
  // Records the change from Before, taken by Begin, to the image now After,
  // as Record(Before's image, After, Label) does: the ranges that really
  // differ, the moves, the records.
  bool Record(const TBeforeChange& Before, const TRomImage& After, const TEditLabel& Label);
  // Gives Image back as Before found it, byte for byte and record for
  // record, after a change that failed: one made whole, or one that wrote
  // nothing. Allocates nothing, so it cannot fail in turn.
  static void Restore(TBeforeChange& Before, TRomImage& Image) noexcept;
  // Forgets every step.
  void Clear();

  bool CanUndo() const { return FDone > 0; }
  bool CanRedo() const { return FDone < FSteps.size(); }
  // The step Undo would undo / Redo would redo; only when there is one.
  const TEditLabel& UndoLabel() const { return FSteps[FDone - 1].Label; }
  const TEditLabel& RedoLabel() const { return FSteps[FDone].Label; }

  // Image must be the image this history has been recording: the image after
  // the last step done. Undo gives it back as it was before that step, byte
  // for byte and record for record; Redo as it was after the next step. Each
  // does nothing when there is no such step.
  void Undo(TRomImage& Image);
  void Redo(TRomImage& Image);

  // The bytes all steps keep, their bookkeeping included.
  std::size_t Bytes() const { return FBytes; }

 private:
  struct TRange {
    uint32_t Offset = 0;
    uint32_t Length = 0;
  };
  // The bytes [From, From + Length) of the image before the step lie at
  // From + Shift after it.
  struct TMove {
    uint32_t From = 0;
    uint32_t Length = 0;
    int32_t Shift = 0;
  };
  struct TRecordChange {
    uint16_t Index = 0;
    TArchiveRecord Record;  // the record not in the table at the moment
  };
  // The records [First, First + Count), which the step changed only in
  // their offsets, each by Shift: all the archives behind a replaced one.
  struct TRecordShift {
    uint32_t First = 0;
    uint32_t Count = 0;
    int32_t Shift = 0;
  };
  struct TStep {
    TEditLabel Label;
    std::vector<TMove> Moves;             // ascending and apart, before the step and after it
    std::vector<TRange> Ranges;           // ascending, not overlapping: where the image differs once moved
    std::vector<uint8_t> Bytes;           // the bytes of every range, in order, not in the image
    std::vector<TRange> Vacated;          // what the moves leave behind and do not cover
    std::vector<uint8_t> VacatedBytes;    // while undone: the bytes after the step there
    std::vector<TRecordChange> Records;   // ascending archive numbers
    std::vector<TRecordShift> Shifted;    // ascending, apart from Records
    // The whole table not in the image, instead of Records, when the step
    // changes the number of archives.
    std::optional<std::vector<TArchiveRecord>> Table;
    std::size_t Cost() const;
  };

  // Exchanges the step's bytes and records with the image's, and moves the
  // shifted records' offsets back (Undo) or forward again.
  static void Swap(TStep& Step, TRomImage& Image, bool Back);
  // The archives that only changed place between the tables Before and
  // After, inside the image's first Length bytes.
  static std::vector<TMove> FindMoves(const std::vector<TArchiveRecord>& Before,
                                      const std::vector<TArchiveRecord>& After, int64_t Length);
  // Where the image before, whose bytes [Start, Start + Count) Before holds,
  // differs there from the image After with Step's moves taken back:
  // appended to Step's ranges (its bytes are the caller's to copy).
  static void AppendDifferences(const uint8_t* Before, std::size_t Start, std::size_t Count, const uint8_t* After,
                                TStep& Step);
  // The records that differ between the tables Before and After, into Step.
  static void RecordTableChanges(const std::vector<TArchiveRecord>& Before, const std::vector<TArchiveRecord>& After,
                                 TStep& Step);
  // Records Step, unless it is empty; then the limit.
  bool Push(TStep&& Step);
  // What the moves' sources hold that none of their destinations covers.
  static std::vector<TRange> VacatedRanges(const std::vector<TMove>& Moves);
  // The image moved as the step moved it, or back.
  static void MoveForward(const std::vector<TMove>& Moves, uint8_t* Data);
  static void MoveBack(const std::vector<TMove>& Moves, uint8_t* Data);
  void DropRedoSteps();

  std::size_t FByteLimit;
  std::deque<TStep> FSteps;  // oldest first
  std::size_t FDone = 0;     // the steps done: FSteps[0, FDone) are in the image
  std::size_t FBytes = 0;    // the sum of Cost() over FSteps
};

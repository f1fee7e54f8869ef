// Find in Archives: a modeless dialog beside the main window that looks for
// a text, hexadecimal bytes, a relative word or a text by a table in the
// bytes extraction writes for every archive, and lists the hits. Choosing a
// hit shows it in the viewer.
#pragma once

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "document/archivesearch.h"
#include "rom/romimage.h"
#include "ui/userdialogs.h"

// The hits as a list: archive, offset, and the bytes from the hit (after
// the base letter's code for a relative search). It stores the hits alone.
class THitListModel final : public QAbstractTableModel {
 public:
  void SetHits(std::vector<TArchiveHit> Hits, char BaseLetter);
  const std::vector<TArchiveHit>& Hits() const { return FHits; }

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

 private:
  std::vector<TArchiveHit> FHits;
  char FBaseLetter = 0;  // 0: not a relative search
};

class TFindDialog final : public QDialog {
  Q_OBJECT

 public:
  // The kinds of pattern, in the order the kind box lists them.
  enum class TKind { Text, Hex, Relative, Table };
  // Runs one step as a command of the main window: a failure is shown in the error box.
  using TRunCommand = std::function<void(const std::function<void()>& Step)>;
  // Shows a chosen hit: its archive and its offset in the bytes searched.
  using TShowHit = std::function<void(uint16_t Archive, std::size_t Offset)>;

  // Rom is the main window's, read at each search; it outlives the dialog.
  TFindDialog(const TRomImage& Rom, IUserDialogs& Dialogs, TRunCommand RunCommand, TShowHit ShowHit, QWidget* Parent);

  // The image changed: the hits no longer hold.
  void ClearHits();

  // Its controls and what it shows, for the tests to drive as a user would.
  QLineEdit& PatternEdit() { return FPattern; }
  QComboBox& KindBox() { return FKind; }
  QLineEdit& TableEdit() { return FTable; }
  QPushButton& TableButton() { return FTableButton; }
  QPushButton& FindButton() { return FFind; }
  QTreeView& HitList() { return FHits; }
  const THitListModel& Hits() const { return FHitModel; }
  QString StatusText() const { return FStatus.text(); }

 public slots:
  void FindClick();
  void TableFileClick();

 private:
  // The pattern the controls describe; throws TOperationError when it is wrong.
  TBytePattern Pattern() const;
  void ShowHits(TSearchOutcome Outcome, char BaseLetter);
  void EnableTable();

  const TRomImage& FRom;
  IUserDialogs& FDialogs;
  TRunCommand FRunCommand;
  TShowHit FShowHit;
  QString FTableFileName;           // what the table file's dialog starts with
  THitListModel FHitModel;         // the hits listed, row by row

  QGridLayout FLayout;
  QLabel FPatternLabel;
  QLineEdit FPattern;
  QLabel FKindLabel;
  QComboBox FKind;
  QLabel FTableLabel;
  QLineEdit FTable;
  QPushButton FTableButton;
  QPushButton FFind;
  QTreeView FHits;
  QLabel FStatus;
};

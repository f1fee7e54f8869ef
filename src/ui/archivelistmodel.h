// The archive list as an owner-data model: it stores no texts, only a row
// count, and asks its owner for a row's texts whenever a view shows that row.
// 65535 rows thus cost nothing until they are on screen.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>

// The texts of one row: the caption (first column) and the sub-item texts,
// and whether the archive changed since the ROM was opened (shown in bold).
struct TListItem {
  int Index = 0;
  QString Caption;
  QStringList SubItems;
  bool Changed = false;
};

// The tooltip of a row shown in bold.
inline constexpr char ChangedRowToolTip[] = "Changed since the ROM was opened";

class TArchiveListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  using TRowTexts = std::function<void(TListItem& Item)>;

  explicit TArchiveListModel(TRowTexts RowTexts, QObject* Parent = nullptr);

  // Sets the number of rows; the view asks again for every row it shows.
  void SetRowCount(int Count);
  // Makes the view ask again for the texts of the rows it shows.
  void Repaint();

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  static constexpr int ColumnCount = 4;
  // The width of a column in pixels.
  static int ColumnWidth(int Column);

 private:
  TRowTexts FRowTexts;
  int FRowCount = 0;
};

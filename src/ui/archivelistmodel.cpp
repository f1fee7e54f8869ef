/*
 * Serves the archive list's cells to a Qt view from a fixed column table and the owner's callback.
 * The table gives captions, alignments and widths; data() has the callback fill a fresh TListItem
 * for each text, font or tooltip it is asked for. The owner reports a new number of rows through
 * SetRowCount and changed texts through Repaint.
 */
#include "ui/archivelistmodel.h"

#include <QFont>
#include <utility>

namespace {

struct TColumn {
  const char* Caption;
  Qt::Alignment Alignment;
  int Width;
};

constexpr TColumn Columns[TArchiveListModel::ColumnCount] = {
    {"#", Qt::AlignRight | Qt::AlignVCenter, 40},
    {"Address", Qt::AlignCenter, 80},
    {"Size", Qt::AlignCenter, 80},
    {"First Word", Qt::AlignCenter, 110},
};

}  // namespace

// Column is not checked: it must be from 0 to ColumnCount - 1.
int TArchiveListModel::ColumnWidth(int Column) { return Columns[Column].Width; }

TArchiveListModel::TArchiveListModel(TRowTexts RowTexts, QObject* Parent)
    : QAbstractTableModel(Parent), FRowTexts(std::move(RowTexts)) {}

void TArchiveListModel::SetRowCount(int Count) {
  // A model reset makes attached views drop their selection and current row; Repaint keeps both.
  beginResetModel();
  FRowCount = Count;
  endResetModel();
}

void TArchiveListModel::Repaint() {
  // Without rows there is no valid index to name as a corner of the changed range.
  if (FRowCount > 0) emit dataChanged(index(0, 0), index(FRowCount - 1, ColumnCount - 1));
}

int TArchiveListModel::rowCount(const QModelIndex& Parent) const {
  // A table's cells have no children, so a valid parent has no rows.
  return Parent.isValid() ? 0 : FRowCount;
}

int TArchiveListModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : ColumnCount;
}

QVariant TArchiveListModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= FRowCount || Index.column() >= ColumnCount) return {};
  if (Role == Qt::TextAlignmentRole) return QVariant::fromValue(Columns[Index.column()].Alignment);
  // Roles not served here are turned away before the callback, so the owner builds no texts for
  // them.
  if (Role != Qt::DisplayRole && Role != Qt::FontRole && Role != Qt::ToolTipRole) return {};

  TListItem item;
  item.Index = Index.row();
  FRowTexts(item);
  if (Role == Qt::FontRole) {
    if (!item.Changed) return {};
    // Only the weight is set: the view's own font gives the rest.
    QFont bold;
    bold.setBold(true);
    return bold;
  }
  if (Role == Qt::ToolTipRole) return item.Changed ? QString::fromLatin1(ChangedRowToolTip) : QVariant();
  if (Index.column() == 0) return item.Caption;
  // Column 0 is the caption, so column 2 shows SubItems[1]; a text the owner left out shows as an
  // empty cell.
  const qsizetype sub = Index.column() - 1;
  return sub < item.SubItems.size() ? item.SubItems[sub] : QString();
}

QVariant TArchiveListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Section < 0 || Section >= ColumnCount) return {};
  if (Role == Qt::DisplayRole) return QString::fromLatin1(Columns[Section].Caption);
  if (Role == Qt::TextAlignmentRole) return QVariant::fromValue(Columns[Section].Alignment);
  return {};
}

Qt::ItemFlags TArchiveListModel::flags(const QModelIndex& Index) const {
  // Read-only: rows can be selected, never edited.
  return Index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
}

/*
 * Turns what the user typed into a byte pattern, searches the ROM image's archives for it and
 * lists the hits. Find runs as one step through FRunCommand: the old hits are cleared, Pattern
 * reads the controls, FindInArchives searches under a progress object, and ShowHits fills the
 * model and the status line. Moving to another row of the list passes that hit to FShowHit, again
 * through FRunCommand. Bad input leaves Pattern as a thrown TOperationError, so it must be called
 * inside such a step.
 */
#include "ui/finddialog.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <memory>

#include "document/archivelisting.h"
#include "document/tablefile.h"
#include "drawing/hexdump.h"
#include "system/operationerror.h"
#include "ui/busycursor.h"

namespace {

// Must stay in the order of TKind: EnableTable and Pattern cast the box's index straight to it.
constexpr const char* KindItems[] = {"Text", "Hex", "Relative", "Table"};
const QStringList TableFileFilters{QStringLiteral("Table Files (*.tbl)"), AllFilesFilter};

// HitColumnCount stays last, as its value is the number of columns.
enum THitColumn { ArchiveColumn, OffsetColumn, BytesColumn, HitColumnCount };

}  // namespace

// The reset makes an attached view drop its rows and its current index, which would otherwise
// point into the old hits.
void THitListModel::SetHits(std::vector<TArchiveHit> Hits, char BaseLetter) {
  beginResetModel();
  FHits = std::move(Hits);
  FBaseLetter = BaseLetter;
  endResetModel();
}

// The list is flat: a valid parent is a hit, and a hit has no children.
int THitListModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FHits.size());
}

int THitListModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : HitColumnCount; }

QVariant THitListModel::data(const QModelIndex& Index, int Role) const {
  if (Role != Qt::DisplayRole || !Index.isValid() || static_cast<std::size_t>(Index.row()) >= FHits.size()) return {};
  const TArchiveHit& hit = FHits[static_cast<std::size_t>(Index.row())];
  switch (Index.column()) {
    case ArchiveColumn: return ArchiveNumberText(hit.Archive);
    case OffsetColumn: return ArchiveOffsetText(hit.Offset);
    case BytesColumn:
      // The base letter's code leads the bytes only after a relative search; with FBaseLetter 0
      // the cell holds the bytes alone.
      return (FBaseLetter ? BaseCodeText(FBaseLetter, hit.Base) + QStringLiteral("  ") : QString()) +
             HexBytesText(hit.Context);
  }
  return {};
}

QVariant THitListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal) return {};
  switch (Section) {
    case ArchiveColumn: return QStringLiteral("Archive");
    case OffsetColumn: return QStringLiteral("Offset");
    case BytesColumn: return QStringLiteral("Bytes");
  }
  return {};
}

TFindDialog::TFindDialog(const TRomImage& Rom, IUserDialogs& Dialogs, TRunCommand RunCommand, TShowHit ShowHit,
                         QWidget* Parent)
    : QDialog(Parent),
      FRom(Rom),
      FDialogs(Dialogs),
      FRunCommand(std::move(RunCommand)),
      FShowHit(std::move(ShowHit)) {
  setWindowTitle(QStringLiteral("Find in Archives"));
  setModal(false);
  FPatternLabel.setText(QStringLiteral("&Find:"));
  FPatternLabel.setBuddy(&FPattern);
  FKindLabel.setText(QStringLiteral("&As:"));
  FKindLabel.setBuddy(&FKind);
  for (const char* item : KindItems) FKind.addItem(QString::fromLatin1(item));
  FKind.setToolTip(QStringLiteral("Text: its UTF-8 bytes. Hex: bytes such as 12 34 ?? 56, ?? any byte. "
                                  "Relative: a word of 3 or more letters of one case, in any encoding that keeps "
                                  "the alphabet in order. Table: the text as the table file encodes it."));
  FTableLabel.setText(QStringLiteral("T&able:"));
  FTableLabel.setBuddy(&FTable);
  FTableButton.setText(QStringLiteral("&Browse..."));
  FFind.setText(QStringLiteral("Find"));
  FFind.setDefault(true);
  FHits.setModel(&FHitModel);
  FHits.setRootIsDecorated(false);
  FHits.setSelectionMode(QAbstractItemView::SingleSelection);
  FHits.setUniformRowHeights(true);
  FHits.setAllColumnsShowFocus(true);
  FHits.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FHits.header()->setStretchLastSection(true);

  FLayout.addWidget(&FPatternLabel, 0, 0);
  FLayout.addWidget(&FPattern, 0, 1, 1, 2);
  FLayout.addWidget(&FFind, 0, 3);
  FLayout.addWidget(&FKindLabel, 1, 0);
  FLayout.addWidget(&FKind, 1, 1);
  FLayout.addWidget(&FTableLabel, 2, 0);
  FLayout.addWidget(&FTable, 2, 1, 1, 2);
  FLayout.addWidget(&FTableButton, 2, 3);
  FLayout.addWidget(&FHits, 3, 0, 1, 4);
  FLayout.addWidget(&FStatus, 4, 0, 1, 4);
  FLayout.setRowStretch(3, 1);
  // The layout makes these widgets children of the dialog though they are its members. Members are
  // destroyed before the QDialog base deletes its remaining children, so none is deleted twice.
  setLayout(&FLayout);
  resize(640, 360);

  connect(&FFind, &QPushButton::clicked, this, &TFindDialog::FindClick);
  connect(&FTableButton, &QPushButton::clicked, this, &TFindDialog::TableFileClick);
  connect(&FKind, &QComboBox::currentIndexChanged, this, [this] { EnableTable(); });
  // Needs the model set above, since setModel gives the view a new selection model. The hit is
  // copied into the step, which therefore does not depend on FHits staying as it is.
  connect(FHits.selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& Current) {
    if (!Current.isValid()) return;
    const TArchiveHit hit = FHitModel.Hits()[static_cast<std::size_t>(Current.row())];
    FRunCommand([this, hit] { FShowHit(hit.Archive, hit.Offset); });
  });
  // The first item added became current before the signal was connected, so the initial state is
  // set here.
  EnableTable();
}

void TFindDialog::EnableTable() {
  const bool table = static_cast<TKind>(FKind.currentIndex()) == TKind::Table;
  FTable.setEnabled(table);
  FTableButton.setEnabled(table);
}

// The file dialog starts from the path now in the edit; cancelling leaves the edit as it was.
void TFindDialog::TableFileClick() {
  FTableFileName = FTable.text();
  if (!FDialogs.ExecuteOpen(FTableFileName, TableFileFilters)) return;
  FTable.setText(FTableFileName);
}

// Text becomes a pattern directly. The other kinds can fail to parse and fill made, whose Problem
// is thrown as the message when it holds no pattern.
TBytePattern TFindDialog::Pattern() const {
  const std::string text = FPattern.text().toStdString();
  if (text.empty()) throw TOperationError(QStringLiteral("Type what to find."));
  TBytePattern::TMade made;
  switch (static_cast<TKind>(FKind.currentIndex())) {
    case TKind::Text:
      return TBytePattern::OfBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    case TKind::Hex: made = TBytePattern::OfHex(text); break;
    case TKind::Relative: made = TBytePattern::OfRelative(text); break;
    case TKind::Table:
      if (FTable.text().isEmpty()) throw TOperationError(QStringLiteral("Choose the table file with Browse...."));
      made = TBytePattern::OfTable(ReadTableFile(FTable.text()), text);
      break;
  }
  if (!made.Pattern) {
    QString problem = QString::fromStdString(made.Problem);
    // Makes a sentence of the problem: "bad digit" would be shown as "Bad digit."
    problem[0] = problem[0].toUpper();
    throw TOperationError(problem + u'.');
  }
  return std::move(*made.Pattern);
}

void TFindDialog::FindClick() {
  FRunCommand([this] {
    // Cleared before the pattern is read, so a pattern that is refused leaves an empty list and
    // not the hits of an earlier search.
    ClearHits();
    const TBytePattern pattern = Pattern();
    // The lambda bounds the life of the busy cursor and the progress: both are gone, the progress
    // first, before the hits are shown.
    TSearchOutcome outcome = [&] {
      TBusyCursor busy;
      const std::unique_ptr<IProgress> progress = FDialogs.StartProgress(QStringLiteral("Searching the archives..."));
      return FindInArchives(FRom, pattern, false, *progress);
    }();
    ShowHits(std::move(outcome), pattern.Relative() ? pattern.BaseLetter() : 0);
  });
}

void TFindDialog::ShowHits(TSearchOutcome Outcome, char BaseLetter) {
  // Counted before the hits are moved into the model. With 1 hit the status reads "1 hit."; with 3
  // hits and a cancelled search, "Cancelled: 3 hits before it stopped.", and those 3 stay listed.
  const std::size_t found = Outcome.Hits.size();
  FHitModel.SetHits(std::move(Outcome.Hits), BaseLetter);
  FHits.resizeColumnToContents(ArchiveColumn);
  FHits.resizeColumnToContents(OffsetColumn);
  const QString count = found == 1 ? QStringLiteral("1 hit") : QStringLiteral("%1 hits").arg(found);
  FStatus.setText(Outcome.Cancelled ? QStringLiteral("Cancelled: %1 before it stopped.").arg(count)
                  : found == 0      ? QStringLiteral("No hits.")
                                    : count + u'.');
}

void TFindDialog::ClearHits() {
  FHitModel.SetHits({}, 0);
  FStatus.clear();
}

// A real TfrmMain driven through its menu actions, with the user scripted.
#pragma once

#include <QAction>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include "support/scripteddialogs.h"
#include "support/qtfiles.h"
#include "support/romimagebuilder.h"
#include "ui_umain.h"
#include "ui/appsettings.h"
#include "ui/umain.h"

using namespace qttest;
using namespace romtest;

// Failed comparisons of texts show the texts.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

// Which of the five switchable commands are enabled, in menu order:
// Open ROM, Close ROM, Extract & Decompress, Extract & Decompress All, Compress & Replace.
struct TMenuStates {
  bool Open, Close, Extract, ExtractAll, Replace;
  friend bool operator==(const TMenuStates&, const TMenuStates&) = default;
  friend std::ostream& operator<<(std::ostream& Out, const TMenuStates& S) {
    return Out << "{" << S.Open << S.Close << S.Extract << S.ExtractAll << S.Replace << "}";
  }
};

inline constexpr TMenuStates NoRomStates{true, false, false, false, false};

// Each test starts with settings of its own: no recent files from another.
struct TFreshSettings {
  TFreshSettings() { OpenAppSettings()->clear(); }
};

class WindowTest : public ::testing::Test {
 protected:
  TFreshSettings FreshSettings;
  QTemporaryDir Dir;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TfrmMain> Window = std::make_unique<TfrmMain>(Dialogs);

  Ui::TfrmMain& Form() { return Window->Form(); }
  QString PathOf(const QString& Name) const { return Dir.filePath(Name); }

  // Writes Image as Name in the test folder and opens it through Open ROM.
  QString OpenRom(const std::vector<uint8_t>& Image, const QString& Name = QStringLiteral("game.smc")) {
    const QString path = PathOf(Name);
    WriteFile(path, Image);
    Dialogs.OpenAnswers.push_back(path);
    Form().miOpen->trigger();
    return path;
  }

  void SelectRow(int Row) { Form().lvArchives->selectRow(Row); }
  void ClearSelection() { Form().lvArchives->clearSelection(); }

  // The texts row Row shows, column by column.
  QStringList RowTexts(int Row) {
    QStringList texts;
    const TArchiveListModel& model = Window->ArchiveList();
    for (int column = 0; column < model.columnCount(); ++column)
      texts << model.data(model.index(Row, column), Qt::DisplayRole).toString();
    return texts;
  }

  int RowCount() { return Window->ArchiveList().rowCount(); }
  std::vector<uint8_t> LoadedImage() const { return ImageOf(Window->Rom()); }
  QString StatusText() { return Form().sbMain->currentMessage(); }

  // What the window shows and holds, to compare before and after a command.
  struct TSnapshot {
    std::vector<uint8_t> Image;
    std::vector<QStringList> Rows;
    QString Status;
    TMenuStates Menu;
    QString RomFileName;
    friend bool operator==(const TSnapshot&, const TSnapshot&) = default;
  };
  TSnapshot Snapshot() {
    TSnapshot s{LoadedImage(), {}, StatusText(), MenuStates(), Window->RomFileName()};
    for (int row = 0; row < RowCount(); ++row) s.Rows.push_back(RowTexts(row));
    return s;
  }

  TMenuStates MenuStates() {
    return {Form().miOpen->isEnabled(), Form().miClose->isEnabled(),
            Form().miExtractDecompress->isEnabled(), Form().miExtractDecompressAll->isEnabled(),
            Form().miCompressReplace->isEnabled()};
  }
};

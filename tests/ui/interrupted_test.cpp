// The window interrupted by SIGTERM (a kill, a logout) while it writes: it
// cleans up as the command line does (no temporary file left, the manifest of
// the files already whole) and ends by the signal. Each window runs in a
// child process of its own, started before this program has any other
// thread, so that the signal ends the child alone.
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <functional>

#include "document/manifest.h"
#include "support/interruptedfiles.h"
#include "support/scripteddialogs.h"
#include "support/qtfiles.h"
#include "support/romimagebuilder.h"
#include "system/filestore.h"
#include "system/interruption.h"
#include "ui/umain.h"
#include "ui_umain.h"

using namespace qttest;
using namespace romtest;

namespace {

#ifdef _WIN32

TEST(InterruptedWindowTest, NeedsPosixSignals) {
  GTEST_SKIP() << "a console's Ctrl-C reaches every process of the console; the window has none on Windows";
}

#else

// Runs Work in a window of a child process (the clean-up installed as the
// window program installs it) and sends it SIGTERM once a file whose name
// Wanted accepts shows an event of Events in Folder. The child's wait status.
int InterruptedWindow(const QString& Folder, uint32_t Events, const std::function<bool(const QString&)>& Wanted,
                      const std::function<void(TScriptedDialogs&, TfrmMain&)>& Work) {
  const TFolderWatch watch(Folder, Events);
  if (!watch.Watching()) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    HandleInterruptions();
    int argc = 1;
    char name[] = "interrupted_tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    TScriptedDialogs dialogs;
    TfrmMain window(dialogs);
    Work(dialogs, window);
    ::_exit(0);  // finished before the signal: the parent sees status 0
  }
  watch.SignalAtName(child, SIGTERM, Wanted, [] { return true; });
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

class InterruptedWindowTest : public ::testing::Test {
 protected:
  QTemporaryDir Dir;
  QString PathOf(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
};

TEST_F(InterruptedWindowTest, ExtractAllLeavesWholeFilesAndTheirManifest) {
  std::vector<TArchiveShape> shapes(3000, TArchiveShape{.Size = 2000, .Raw = true});
  WriteFile(PathOf("big.smc"), ImageWithArchives(Generate(shapes)));
  const QString out = PathOf("out");
  ASSERT_TRUE(QDir().mkpath(out));
  const int status = InterruptedWindow(
      out, IN_CREATE | IN_MOVED_TO, ArchiveFarAhead,
      [&](TScriptedDialogs& Dialogs, TfrmMain& Window) {
        Window.OpenNamedRom(PathOf("big.smc"));
        Dialogs.DirAnswers.push_back(out);
        Window.Form().miExtractDecompressAll->trigger();
      });
  ASSERT_TRUE(WIFSIGNALED(status)) << "the extraction ended before the signal: " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);  // 143 in the shell
  EXPECT_EQ(TemporariesIn(Dir.path()), QStringList());
  QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden);
  ASSERT_TRUE(written.removeOne(QStringLiteral("big.smc.manifest.json")));
  QStringList listed;
  for (const auto& [name, entry] : ReadManifest(out, QStringLiteral("big.smc")).Manifest.Files) listed << name;
  written.sort();
  EXPECT_EQ(listed, written);
  EXPECT_GE(written.size(), 1);
  EXPECT_LT(written.size(), 3000);
}

TEST_F(InterruptedWindowTest, CloseRomLeavesTheRomAsItWasAndNoTemporary) {
  const std::vector<uint8_t> image = ImageWithArchives({{.Bytes = Text("stored as it is"), .Raw = true}}, 16 << 20);
  WriteFile(PathOf("game.smc"), image);
  WriteFile(PathOf("insert.bin"), Text("a new archive"));
  const int status = InterruptedWindow(
      Dir.path(), IN_CREATE, [](const QString& Name) { return IsTemporaryFileName(Name); },
      [&](TScriptedDialogs& Dialogs, TfrmMain& Window) {
        Window.OpenNamedRom(PathOf("game.smc"));
        Window.Form().lvArchives->selectRow(0);
        Dialogs.OpenAnswers.push_back(PathOf("insert.bin"));
        Dialogs.MessageAnswers = {TMessageAnswer::No, TMessageAnswer::Ok};
        Window.Form().miCompressReplace->trigger();
        for (int i = 0; i < 20; ++i) {  // written again and again until the signal comes
          Dialogs.SaveAnswers.push_back(PathOf("game.smc"));
          Window.Form().miClose->trigger();
          Window.OpenNamedRom(PathOf("game.smc"));
        }
      });
  ASSERT_TRUE(WIFSIGNALED(status)) << "Close ROM ended before the signal: " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(TemporariesIn(Dir.path()), QStringList());
  const std::vector<uint8_t> now = ReadFile(PathOf("game.smc"));
  EXPECT_EQ(now.size(), image.size());  // the old image or the new one, never part of one
}

#endif

}  // namespace

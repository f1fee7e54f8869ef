// Runs the window's Extract & Decompress All on a ROM into a folder, without
// a display, and prints how long the command took in seconds. Driven by
// bench/extraction-vs-tar.sh. Usage: extract_all_bench ROM FOLDER
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "support/scripteddialogs.h"
#include "ui/umain.h"
#include "ui_umain.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: extract_all_bench ROM FOLDER\n");
    return 2;
  }

  TScriptedDialogs dialogs;
  TfrmMain window(dialogs);
  dialogs.OpenAnswers.push_back(args[1]);
  window.Form().miOpen->trigger();
  dialogs.DirAnswers.push_back(args[2]);

  QElapsedTimer timer;
  timer.start();
  window.Form().miExtractDecompressAll->trigger();
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

  const bool succeeded = dialogs.Errors.empty() && dialogs.Messages.size() == 1 &&
                         dialogs.Messages[0].Icon == TMessageIcon::Information;
  if (!succeeded) {
    for (const QString& error : dialogs.Errors) std::fprintf(stderr, "error: %s\n", qUtf8Printable(error));
    for (const TMessageCall& message : dialogs.Messages)
      std::fprintf(stderr, "message: %s\n", qUtf8Printable(message.Text));
    return 1;
  }
  std::printf("%.3f\n", seconds);
  return 0;
}

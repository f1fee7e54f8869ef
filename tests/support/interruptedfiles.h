// What an interrupted extraction leaves in its folder, for the tests that
// interrupt the command line and the window: the temporary files (none may
// remain), the name whose appearance tells that many archives are whole, and
// the watch of the folder that sends the signal when that name appears.
#pragma once

#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <functional>

#include "system/filestore.h"

// Every temporary file below Folder.
inline QStringList TemporariesIn(const QString& Folder) {
  QStringList found;
  QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (IsTemporaryFileName(QFileInfo(path).fileName())) found << path;
  }
  return found;
}

// Whether Name is a file of an archive beyond the 300th at its name. A file
// of a fresh name is linked into place whole (a create), one that replaces
// another is renamed over it; the archives are written ahead at their names
// a hundred or so before they are put in place, so by then many are.
inline bool ArchiveFarAhead(const QString& Name) {
  return !IsTemporaryFileName(Name) && Name.section(u'.', 1, 1).toInt() >= 300;
}

#ifndef _WIN32
// Watches a folder for Events (inotify), from before the program that writes
// there starts, so that no event is missed.
class TFolderWatch {
 public:
  TFolderWatch(const QString& Folder, uint32_t Events) : FWatcher(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (FWatcher >= 0 && inotify_add_watch(FWatcher, QFile::encodeName(Folder).constData(), Events) < 0) {
      ::close(FWatcher);
      FWatcher = -1;
    }
  }
  ~TFolderWatch() {
    if (FWatcher >= 0) ::close(FWatcher);
  }
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;

  bool Watching() const { return FWatcher >= 0; }

  // Sends Signal to Process once a name that Wanted accepts shows one of the
  // events; gives up after a minute or when Running says the process ended.
  // Whether the signal was sent.
  bool SignalAtName(pid_t Process, int Signal, const std::function<bool(const QString&)>& Wanted,
                    const std::function<bool()>& Running) const {
    alignas(inotify_event) char buffer[64 * 1024];
    for (int waited = 0; Watching() && waited < 600 && Running(); ++waited) {
      pollfd ready{FWatcher, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      const ssize_t length = ::read(FWatcher, buffer, sizeof buffer);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && Wanted(QFile::decodeName(event->name))) return ::kill(Process, Signal) == 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

 private:
  int FWatcher;
};
#endif

// Files that are not regular files, made in a test's folder: a named pipe, a
// folder, a bound Unix socket and links to them, plus a character device.
// Windows has none of these but the folder, so the tests that use them are
// skipped there, saying why (HasSpecialFiles, NoSpecialFiles).
#pragma once

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
inline constexpr bool HasSpecialFiles = false;
#else
inline constexpr bool HasSpecialFiles = true;
#endif
inline constexpr const char* NoSpecialFiles =
    "needs a named pipe, a Unix socket and a character device, which Windows does not have";

#ifdef _WIN32
// Makes nothing: a test skips when !HasSpecialFiles.
class TSpecialFiles {
 public:
  explicit TSpecialFiles(const QString&) {}
  const QStringList& Paths() const { return FPaths; }

 private:
  QStringList FPaths;
};
#else
class TSpecialFiles {
 public:
  explicit TSpecialFiles(const QString& Folder) {
    const QDir dir(Folder);
    const QString fifo = dir.filePath("pipe");
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0) throw std::runtime_error("cannot make a FIFO");
    if (!dir.mkdir("folder")) throw std::runtime_error("cannot make a folder");
    BindSocket(dir.filePath("socket"));
    if (!QFile::link(fifo, dir.filePath("link-to-pipe"))) throw std::runtime_error("cannot make a link");
    FPaths = {fifo, dir.filePath("folder"), dir.filePath("socket"), dir.filePath("link-to-pipe"),
              QStringLiteral("/dev/zero")};
  }
  ~TSpecialFiles() {
    if (FSocket >= 0) ::close(FSocket);
  }
  TSpecialFiles(const TSpecialFiles&) = delete;
  TSpecialFiles& operator=(const TSpecialFiles&) = delete;

  const QStringList& Paths() const { return FPaths; }

 private:
  void BindSocket(const QString& Path) {
    FSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(Path);
    if (FSocket < 0 || static_cast<std::size_t>(native.size()) >= sizeof address.sun_path)
      throw std::runtime_error("cannot make a socket");
    std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    if (::bind(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot bind a socket");
  }

  int FSocket = -1;
  QStringList FPaths;
};
#endif

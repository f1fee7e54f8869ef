// A failure that ends an operation, with the text both front ends show for it
// (the window in its error box, the command line on stderr).
#pragma once

#include <QString>
#include <stdexcept>

class TOperationError : public std::runtime_error {
 public:
  explicit TOperationError(const QString& Message)
      : std::runtime_error(Message.toStdString()), FMessage(Message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

// The message for a file that cannot be opened for reading or created.
inline QString UnableToOpenFileMessage(const QString& Path) {
  return QStringLiteral("Unable to open file \"%1\"").arg(Path);
}

// A failure that ends a command: the text is what the error box shows.
#pragma once

#include <QString>
#include <stdexcept>

class TCommandError : public std::runtime_error {
 public:
  explicit TCommandError(const QString& Message)
      : std::runtime_error(Message.toStdString()), FMessage(Message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

// The message for a file that cannot be opened for reading or created.
inline QString UnableToOpenFileMessage(const QString& Path) {
  return QStringLiteral("Unable to open file \"%1\"").arg(Path);
}

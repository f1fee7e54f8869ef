// A failure that ends an operation, with the text both front ends show for it
// (the window in its error box, the command line on stderr) and, where the
// system gave one, its reason in the system's words ("No space left on
// device"), which each front end puts after the text in its own way.
#pragma once

#include <QString>
#include <stdexcept>

class TOperationError : public std::runtime_error {
 public:
  explicit TOperationError(const QString& Message, const QString& Reason = QString())
      : std::runtime_error((Reason.isEmpty() ? Message : Message + QStringLiteral(": ") + Reason).toStdString()),
        FMessage(Message),
        FReason(Reason) {}
  const QString& Message() const { return FMessage; }
  const QString& Reason() const { return FReason; }
  // The message, then Separator and the reason when there is one.
  QString WithReason(const QString& Separator) const {
    return FReason.isEmpty() ? FMessage : FMessage + Separator + FReason;
  }

 private:
  QString FMessage;
  QString FReason;
};

// The message for a file that cannot be opened for reading or created.
inline QString UnableToOpenFileMessage(const QString& Path) {
  return QStringLiteral("Unable to open file \"%1\"").arg(Path);
}

// The refusal of a write over a file that another program is writing, or
// wrote since it was read; nothing was written.
inline QString BeingChangedMessage(const QString& Path) {
  return QStringLiteral("\"%1\" is being changed by another program; nothing was written").arg(Path);
}

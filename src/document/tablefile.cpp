/*
 * Reads a table or a script whole, hands its bytes to the parser or the encoder, and turns a
 * problem that comes back into a TOperationError naming the file and the place.
 */
#include "document/tablefile.h"

#include "system/filestore.h"
#include "system/operationerror.h"

namespace {

std::vector<uint8_t> ReadTextFile(const QString& Path) {
  int64_t length = 0;
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(Path, MaxTextFileLength, length);
  // Nothing comes back for a file above the limit; length then gives its size for the message.
  if (!bytes)
    throw TOperationError(QStringLiteral("\"%1\" is %2 bytes long, more than a text file read here can be (%3)")
                              .arg(Path, QString::number(length), QString::number(MaxTextFileLength)));
  return std::move(*bytes);
}

}  // namespace

QString TextProblemText(const QString& FileName, const TTextProblem& Problem) {
  const QString place = Problem.Column > 0 ? QStringLiteral("%1:%2:%3").arg(FileName, QString::number(Problem.Line),
                                                                           QString::number(Problem.Column))
                                           : QStringLiteral("%1:%2").arg(FileName, QString::number(Problem.Line));
  return place + QStringLiteral(": ") + QString::fromStdString(Problem.Message);
}

TTextTable ReadTableFile(const QString& Path) {
  TTableParse parse = TTextTable::Parse(ReadTextFile(Path));
  if (parse.Problem) throw TOperationError(TextProblemText(Path, *parse.Problem));
  return std::move(parse.Table);
}

std::vector<uint8_t> ReadScriptFile(const QString& Path, const TTextTable& Table) {
  const std::vector<uint8_t> script = ReadTextFile(Path);
  // The view borrows script's bytes, so script has to outlive the call.
  TTextTable::TEncoded encoded =
      EncodeScript(Table, std::string_view(reinterpret_cast<const char*>(script.data()), script.size()));
  if (encoded.Problem) throw TOperationError(TextProblemText(Path, *encoded.Problem));
  return std::move(encoded.Bytes);
}

// Text table files and scripts as files: read whole, their problems worded
// "FILE:LINE:COLUMN: ..." (1-based, columns in characters; "FILE:LINE: ..."
// for a problem with the whole line).
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/texttable.h"

// The largest table or script read: far more than any archive's text.
inline constexpr int64_t MaxTextFileLength = 16 * 1024 * 1024;

// Reads and parses the table file Path. Throws TOperationError when it
// cannot be read or a line of it is wrong.
TTextTable ReadTableFile(const QString& Path);

// Reads the script Path and encodes it by Table (EncodeScript). Throws
// TOperationError when it cannot be read or a character cannot be encoded.
std::vector<uint8_t> ReadScriptFile(const QString& Path, const TTextTable& Table);

// "FILE:LINE:COLUMN: message".
QString TextProblemText(const QString& FileName, const TTextProblem& Problem);

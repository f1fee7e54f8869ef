// The commands of the command line, one function each (their help and
// options are in the command table). Arguments hold the
// command's name first, then everything after it. Each returns the exit
// status; failures of the operations come out as TOperationError and misuse
// as TUsageError, which the dispatcher turns into messages and statuses.
#pragma once

#include <QString>
#include <QStringList>

int RunList(const QStringList& Arguments);
int RunExtract(const QStringList& Arguments);
int RunReplace(const QStringList& Arguments);
int RunPack(const QStringList& Arguments);
int RunApply(const QStringList& Arguments);
int RunInfo(const QStringList& Arguments);
int RunDiff(const QStringList& Arguments);
int RunDump(const QStringList& Arguments);
int RunRender(const QStringList& Arguments);
int RunImport(const QStringList& Arguments);
int RunFind(const QStringList& Arguments);
int RunText(const QStringList& Arguments);
int RunHelp(const QStringList& Arguments);

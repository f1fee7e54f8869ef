// The command line `brimholt-archive`: the window's work from a shell, for
// scripts and builds. One verb per command; exit status 0 done, 1 refused or
// failed, 2 usage error.
#pragma once

#include <QStringList>
#include <optional>

inline constexpr char ProgramName[] = "brimholt-archive";

// Runs the program with Arguments (the program's own name first) and returns
// its exit status.
int RunCommandLine(const QStringList& Arguments);

// Called first in main, before any thread exists: an interrupted run then
// removes its temporary files before it ends.
void PrepareCommandLine();

// Until a name whose bytes are not UTF-8 can be kept exactly, such an
// argument (a file name Linux allows) is a usage error: read as text it
// would name another file. Returns the exit status when one is refused.
// Windows gives the arguments as UTF-16, so there none is refused.
std::optional<int> RefuseArgumentsNotUtf8(int Count, const char* const* Arguments);

// The command line `brimholt-archive`: the window's work from a shell, for
// scripts and builds. One verb per command; exit status 0 done, 1 refused or
// failed, 2 usage error.
#pragma once

#include <QStringList>

inline constexpr char ProgramName[] = "brimholt-archive";

// Runs the program with Arguments (the program's own name first) and returns
// its exit status.
int RunCommandLine(const QStringList& Arguments);

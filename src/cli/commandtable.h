// The one table of the command line's commands and their options. The
// program's help, each command's help and the options the parser knows are
// all made from it, and the manual page and the shells' completion read
// those helps: a command or an option is added here, once.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

struct TOption {
  QStringList Names;  // as typed without dashes, the short name first: {"o", "output"}
  QString Value;      // what follows it in the help ("DIR", "1|2|4|8|8l"); empty for a flag
  QString Help;       // what it does, its lines separated by \n
  // An option every command that reads a ROM takes (--no-header-detection):
  // its synopsis is appended to the command's, and its help line comes after
  // the others, out of their column, whose width its long name would set.
  bool Common = false;
};

struct TCommandEntry {
  QString Name;
  // The operands and options after the name, as the usage line shows them;
  // \n where the line breaks. Every option of Options appears in it (the
  // common ones appended to it), so that the program's help names them all.
  QString Synopsis;
  QString Summary;      // its line in the program's list of commands
  QString Description;  // what it does, lines ending in \n
  std::vector<TOption> Options;
  int (*Run)(const QStringList& Arguments);
};

// Every command, in the order the program's help lists them.
const std::vector<TCommandEntry>& CommandTable();
const TCommandEntry* FindCommand(const QString& Name);

// `brimholt-archive --help`: the commands, each with every option it takes.
QString ProgramHelp();
// `brimholt-archive COMMAND --help`: the usage line, the description and the options.
QString CommandHelp(const TCommandEntry& Command);

/*
 * Builds the table of commands and turns it into the two kinds of help text. The table is made at
 * the first call of CommandTable and then stays unchanged; FindCommand hands out pointers into it,
 * through which the dispatcher calls an entry's Run. ProgramHelp and CommandHelp share the same
 * path: FullSynopsis adds the common options, OptionTerm spells an option, Indented sets
 * continuation lines, and padding lines up the columns. The option constants are copied into the
 * table, so they have to be initialized before the first call: CommandTable must not be called
 * while another source file's globals are being initialized.
 */
#include "cli/commandtable.h"

#include "cli/commandline.h"
#include "cli/commands.h"
#include "cli/tileoptions.h"

namespace {

// Takes the literals as UTF-8, so a help text may hold letters beyond ASCII if this file is saved
// in that encoding.
QString L(const char* Text) { return QString::fromUtf8(Text); }

// The empty Value is what marks a flag: OptionTerm then prints the names alone. Common keeps its
// default, false.
TOption Flag(QStringList Names, const char* Help) { return {std::move(Names), QString(), L(Help)}; }
// Value is the placeholder shown once behind the last name, so it must not be empty: with an empty
// one the entry would be the same as a flag's.
TOption Valued(QStringList Names, const char* Value, const char* Help) { return {std::move(Names), L(Value), L(Help)}; }

// For the commands where quiet leaves warnings and errors alone. diff and find declare their own
// -q, because there it goes with an answer given by the exit status and needs another help text.
const TOption Quiet = Flag({"q", "quiet"}, "print nothing but warnings and errors");
// Shared by the commands that write an image. extract, render and text also have -o, but with
// another meaning, so each of them declares its own. The \n in the help breaks the line by hand;
// Indented later puts the second line under the first.
const TOption OutputFile = Valued({"o", "output"}, "OUT",
                                  "write the image to OUT (may be given more than once); \"-\" is\n"
                                  "the standard output, and a device or a FIFO is written into");
const TOption InPlace = Flag({"in-place"}, "write the image over ROM");
// Written out as an aggregate because Flag cannot set the last field, Common. That true makes
// FullSynopsis append the option, so the synopses in the table must not name it themselves, or it
// would show twice.
const TOption HeaderDetection = {{"no-header-detection"}, QString(),
                                  L("read ROM as it is, without looking for a copier's header"), true};
// Listed by the commands that build a new image from an edit; apply, which starts from a patch,
// leaves it out.
const TOption PatchOutput = Valued({"patch"}, "PATCH",
                                   "write a patch from ROM to the new image (.bps or .ips; \"-\"\n"
                                   "writes BPS to the standard output)");

// The options of a command that shares a group of them with another.
std::vector<TOption> Joined(std::vector<TOption> First, const std::vector<TOption>& Second,
                            const std::vector<TOption>& Third) {
  // First is the function's own copy, so it can grow in place without touching the caller's list.
  // The order First, Second, Third is kept and becomes the order of the lines in CommandHelp; a
  // name present in two groups is not merged.
  First.insert(First.end(), Second.begin(), Second.end());
  First.insert(First.end(), Third.begin(), Third.end());
  return First;
}

// Each entry gives its fields in the order TCommandEntry declares them: name, synopsis, summary,
// description, options, function. The line ends follow what the helps add: a Description ends in
// \n because CommandHelp puts none behind it, while a Synopsis, a Summary and an option's Help
// must not end in one, since the helps add it. A new entry also needs its Run function declared in
// commands.h.
std::vector<TCommandEntry> MakeTable() {
  return {
      {L("list"), L("ROM [--json]"), L("list the archives"),
       L("Lists the archives of ROM as the window does: number, address, size and\n"
         "first word, then the total size of all archives.\n"),
       {Flag({"json"}, "one JSON object instead: file, size, total and the archives\n"
                       "(index, address, size, firstWord, raw, padded, compressed)"), HeaderDetection},
       RunList},
      {L("extract"), L("ROM [ARCHIVE...] [-o DIR] [-q | -z | --json]"),
       L("write archives (and their unpacked bytes) to files"),
       L("Writes every archive of ROM, or the ones named, into DIR (default: the\n"
         "current folder) under names made from ROM's name, and beside each one that\n"
         "looks compressed its unpacked bytes, then the folder's manifest\n"
         "(ROM.manifest.json: what pack compares the files with). Prints every\n"
         "path written, one a line, in double quotes with C escapes when it holds a\n"
         "control character.\n"),
       {Valued({"o", "output"}, "DIR", "the folder to write into (made when missing)"), Quiet,
        Flag({"z", "null"}, "end each path with a NUL byte instead, and quote none"),
        Flag({"json"}, "print one JSON array instead: path and archive of each file\n"
                       "written, the manifest last with archive null"), HeaderDetection},
       RunExtract},
      {L("replace"), L("ROM ARCHIVE FILE [--raw | --smallest] [--table T.tbl] [--offset N]\n(-o OUT | --in-place | --patch PATCH)..."),
       L("put FILE in place of an archive"),
       L("Puts FILE in place of archive ARCHIVE of ROM, compressed unless --raw is\n"
         "given, moves the archives behind it and writes the image.\n"),
       {Flag({"raw"}, "store FILE as it is, without compression"),
        Flag({"smallest"}, "compress to the shortest stream there is, when space runs out"),
        Valued({"table"}, "T.tbl", "FILE is text, as 'text' writes it, encoded by the table; the\n"
                                   "archive stays compressed or raw as it is"),
        Valued({"offset"}, "N", "overwrite the archive's bytes from offset N on and keep the\n"
                                "rest (decimal, or hexadecimal after 0x)"),
        OutputFile, InPlace, PatchOutput, HeaderDetection},
       RunReplace},
      {L("pack"), L("ROM DIR [--smallest] [-n] [-q | --json]\n(-o OUT | --in-place | --patch PATCH)..."),
       L("put back every edited file of DIR at once"),
       L("Puts back every file of DIR that was edited since extract wrote it (by DIR's\n"
         "manifest; without one, every file that differs from its archive): an\n"
         "unpacked file compressed, an archive file as it is. All changes go in at\n"
         "once, or none. Prints each archive replaced with its old and new size.\n"
         "--in-place also records the files put back in the manifest.\n"),
       {Flag({"smallest"}, "compress to the shortest streams there are, when space runs out"),
        Flag({"n", "dry-run"}, "print what would be replaced, and write nothing (no output\noption is needed)"), Quiet,
        Flag({"json"}, "print one JSON array instead: index, oldSize, newSize of each\n"
                       "archive replaced (or, with -n, that would be)"),
        OutputFile, InPlace, PatchOutput, HeaderDetection},
       RunPack},
      {L("apply"), L("ROM PATCH (-o OUT | --in-place)..."), L("apply a BPS or IPS patch to the image"),
       L("Applies the BPS or IPS patch PATCH (told apart by its first bytes) to ROM\n"
         "and writes the image. A BPS patch must have been made for ROM (its source\n"
         "CRC-32 is checked, and so are those of the target and of the patch); a\n"
         "patch that changes the image's length is refused, and nothing is written.\n"),
       {OutputFile, InPlace, HeaderDetection},
       RunApply},
      {L("info"), L("ROM [--json]"), L("tell the image's size, its archives and the room left"),
       L("Tells the size of ROM, the number of its archives and their total size,\n"
         "the first byte behind the last archive, the room the archives can still\n"
         "grow into (up to the end of the image or the last offset the directory\n"
         "can hold, whichever comes first; 0 when they cannot be moved) and whether\n"
         "the archives follow one another as the directory says.\n"),
       {Flag({"json"}, "one JSON object instead: file, size, archives, total, end, free,\ncontiguous"), HeaderDetection},
       RunInfo},
      {L("diff"), L("ROM OTHER [--json] [--exit-code | -q]"), L("list the archives two images differ in"),
       L("Prints one line for each archive whose stored bytes (without the pad\n"
         "byte), size or flags differ between ROM and OTHER: its old and new size\n"
         "when they differ, else what does. An archive that only moved is no\n"
         "difference. Prints nothing when none differs; the exit status is 0 either\n"
         "way, and 1 when the images do not have the same number of archives.\n"),
       {Flag({"json"}, "one JSON object instead: archives (index, oldSize, newSize,\nbytesDiffer, flagsDiffer)"),
        Flag({"exit-code"}, "exit with status 1 when the images differ (in an archive, or\n"
                            "in their number of archives), 0 when they do not"),
        Flag({"q", "quiet"}, "print nothing, and exit as --exit-code does; errors are still\nprinted"), HeaderDetection},
       RunDiff},
      {L("dump"), L("ROM ARCHIVE [--stored]"), L("print an archive's bytes in hexadecimal and ASCII"),
       L("Prints the bytes of archive ARCHIVE of ROM in hexadecimal and as ASCII, 16\n"
         "a line: its unpacked bytes when it looks compressed and its stream decodes,\n"
         "its stored bytes otherwise.\n"),
       {Flag({"stored"}, "the stored bytes, also of an archive that looks compressed"), HeaderDetection},
       RunDump},
      {L("render"), L("ROM ARCHIVE -o OUT.png ") + L(TileOptionsSynopsis), L("draw an archive's bytes as 8x8 tiles"),
       L("Draws the bytes of archive ARCHIVE of ROM (unpacked when it looks compressed\n"
         "and its stream decodes) as 8x8 tiles and writes the picture as a PNG file.\n"
         "Numbers are decimal, or hexadecimal after 0x.\n"),
       Joined({Valued({"o", "output"}, "OUT.png", "the picture to write: a name ending in .png, or\n"
                                                  "without an extension; - for standard output")},
              TileOptions(), {HeaderDetection}),
       RunRender},
      {L("import"),
       L("ROM ARCHIVE IMAGE.png ") + L(TileOptionsSynopsis) +
           L(" [--grow] [--raw | --smallest]\n(-o OUT | --in-place | --patch PATCH)..."),
       L("put an edited picture of the tiles back"),
       L("Turns the picture IMAGE.png of archive ARCHIVE's tiles, laid out as render\n"
         "draws them with the same options, back into the archive's bytes, and puts\n"
         "them in place of the archive as replace does: compressed when the tiles are\n"
         "its unpacked bytes, stored as they are when they are its stored bytes. The\n"
         "colour indexes of an indexed picture are taken as they are; the colours of\n"
         "any other must be the palette's. Numbers are decimal, or hexadecimal after 0x.\n"),
       Joined(TileOptions(),
              {Flag({"grow"}, "let the archive's bytes grow by tiles the\npicture holds behind its last one"),
               Flag({"raw"}, "store the unpacked bytes without compression"),
               Flag({"smallest"}, "compress to the shortest stream there is, when\nspace runs out")},
              {OutputFile, InPlace, PatchOutput, HeaderDetection}),
       RunImport},
      {L("find"), L("ROM PATTERN [--hex | --relative | --table T.tbl] [--stored] [--json] [-q]"),
       L("tell which archives hold a text or bytes"),
       L("Looks for PATTERN in the bytes of every archive of ROM (unpacked when it\n"
         "looks compressed and its stream decodes) and prints a line a hit: the\n"
         "archive, the offset in its bytes, and the 16 bytes from there.\n"
         "PATTERN is text, its bytes in UTF-8, unless an option says otherwise.\n"
         "Exit status: 0 hits, 1 none, 2 usage error or failure.\n"),
       {Flag({"hex"}, "PATTERN is bytes in hexadecimal (\"12 34 ?? 56\", ?? any byte)"),
        Flag({"relative"}, "a relative search: PATTERN is a word of at least 3 letters of\n"
                           "one case, found wherever the bytes differ as its letters do;\n"
                           "each hit tells the code of a (or A)"),
        Valued({"table"}, "T.tbl", "PATTERN is text in every encoding the table gives it"),
        Flag({"stored"}, "search the stored bytes, also of an archive that looks compressed"),
        Flag({"json"}, "a JSON array of the hits instead (archive, offset, stored;\nbase with --relative)"),
        Flag({"q", "quiet"}, "print nothing: the exit status tells"), HeaderDetection},
       RunFind},
      {L("text"), L("ROM ARCHIVE --table T.tbl [--offset N] [--length N] [-o FILE]"),
       L("write an archive's bytes as text by a table"),
       L("Writes the bytes of archive ARCHIVE of ROM (unpacked when it looks compressed\n"
         "and its stream decodes) as text by the table: at each position the longest\n"
         "bytes the table maps, <$XX> for a byte it does not. 'replace --table' reads\n"
         "the text back. Numbers are decimal, or hexadecimal after 0x.\n"),
       {Valued({"table"}, "T.tbl", "the table file"), Valued({"offset"}, "N", "start N bytes in (default 0)"),
        Valued({"length"}, "N", "write N bytes' text at most (default: to the end)"),
        Valued({"o", "output"}, "FILE", "write the text to FILE instead of standard output"), HeaderDetection},
       RunText},
      {L("help"), L("[COMMAND]"), L("print this help, or a command's"),
       L("Prints the help of COMMAND, or without one the program's help with the list\n"
         "of commands.\n"),
       {},
       RunHelp},
  };
}

// "-o, --output DIR", "--bpp 1|2|4|8|8l".
QString OptionTerm(const TOption& Option) {
  QStringList names;
  // The length of a name decides its dashes, not its place in the list: "o" becomes "-o" and
  // "output" becomes "--output", so an option with only a long name, such as "in-place", needs no
  // special case.
  for (const QString& name : Option.Names) names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
  return names.join(QStringLiteral(", ")) + (Option.Value.isEmpty() ? QString() : u' ' + Option.Value);
}

// Text's lines after the first indented by Indent spaces.
QString Indented(const QString& Text, qsizetype Indent) {
  // Replacing works in place, so it is done on a copy and the table's text stays as it is.
  QString indented = Text;
  // With an Indent of 4, "a\nb" becomes "a\n    b". A text ending in \n would get stray spaces
  // after its last line, which is why the texts passed here carry no final line break.
  return indented.replace(u'\n', u'\n' + QString(Indent, u' '));
}

// The synopsis with the common options appended.
QString FullSynopsis(const TCommandEntry& Command) {
  QString synopsis = Command.Synopsis;
  for (const TOption& option : Command.Options) {
    // The option lands at the end of the synopsis' last line: for list the result is "ROM [--json]
    // [--no-header-detection]". For help, which has no options, the synopsis comes back unchanged.
    if (option.Common) synopsis += QStringLiteral(" [") + OptionTerm(option) + u']';
  }
  return synopsis;
}

// Where the program's list of commands starts a command's summary.
constexpr qsizetype SummaryColumn = 41;

}  // namespace

// The reference stays valid until the program ends, and the vector is const, so pointers to its
// entries do not move either.
const std::vector<TCommandEntry>& CommandTable() {
  // A local static is built once, on the first call, even if several threads make that call
  // together. A global table here would instead run MakeTable at program start, when the values it
  // takes from other source files might not be ready.
  static const std::vector<TCommandEntry> table = MakeTable();
  return table;
}

// Compares whole names with case, so neither "List" nor "li" finds list. A name not in the table,
// the empty one included, gives nullptr, which callers have to check; the dispatcher and RunHelp
// answer it with the unknown command message.
const TCommandEntry* FindCommand(const QString& Name) {
  // The loop has to bind by reference: the address returned below must be that of the table's
  // entry, not of a copy that ends with the loop.
  for (const TCommandEntry& command : CommandTable()) {
    if (command.Name == Name) return &command;
  }
  return nullptr;
}

QString ProgramHelp() {
  // Only this fixed text goes through arg; the table's texts are appended afterwards, so a percent
  // sign in one of them is never taken for a placeholder.
  QString help = QStringLiteral(
      "Usage: %1 COMMAND [OPTION...] ARGUMENT...\n"
      "Lists, extracts and replaces the archives of a Brimholt ROM image.\n"
      "\n"
      "Commands:\n")
                     .arg(QLatin1String(ProgramName));
  for (const TCommandEntry& command : CommandTable()) {
    // Lines after the first deeper, so that only a command's name starts a
    // line at two spaces.
    const QString synopsis = QStringLiteral("  ") + command.Name + u' ' + Indented(FullSynopsis(command), 4);
    // Without a line break lastIndexOf gives -1, and the sum comes to the full size; with one it
    // counts the characters behind the last break. Only that last line matters for whether the
    // summary fits beside it.
    const qsizetype lastLine = synopsis.size() - synopsis.lastIndexOf(u'\n') - 1;
    // The summary shares the line if at least two spaces remain before its column. "  help
    // [COMMAND]" is 16 long, 18 fits in 41, and it is padded to 41. list's line is 43 long, so its
    // summary goes on a new line behind 41 spaces. leftJustified counts the whole string, hence
    // the length of the earlier lines is added to the column.
    help += lastLine + 2 <= SummaryColumn ? synopsis.leftJustified(synopsis.size() - lastLine + SummaryColumn)
                                          : synopsis + u'\n' + QString(SummaryColumn, u' ');
    help += command.Summary + u'\n';
  }
  // Here arg applies to the closing text alone, since the call binds tighter than the plus, and
  // one call fills both places of %1.
  return help + QStringLiteral(
                    "\n"
                    "ARCHIVE is an archive number as the list shows it (7 or 007).\n"
                    "'%1 help COMMAND' or '%1 COMMAND --help' tells a\n"
                    "command's options.\n"
                    "Exit status: 0 done, 1 refused or failed, 2 usage error ('find': 0 hits,\n"
                    "1 none, 2 usage error or failure, as grep's).\n")
                    .arg(QLatin1String(ProgramName));
}

QString CommandHelp(const TCommandEntry& Command) {
  // Both names are filled in by one call, so a placeholder-like text in the first could not be
  // replaced by the second.
  const QString usage = QStringLiteral("Usage: %1 %2 ").arg(QLatin1String(ProgramName), Command.Name);
  // The 7 is the length of "Usage: ", which puts the synopsis' further lines under the program's
  // name.
  QString help = usage + Indented(FullSynopsis(Command), 7) + u'\n' + Command.Description;
  // Ends after the description for a command without options, as help is, so that no blank line
  // trails it.
  if (Command.Options.empty()) return help;
  // The descriptions start two spaces after the longest option.
  qsizetype width = 0;
  // For extract the longest is "-o, --output DIR" with 16 characters. Should a command have common
  // options only, the width stays 0 and is not used.
  for (const TOption& option : Command.Options) {
    if (!option.Common) width = std::max(width, OptionTerm(option).size());
  }
  help += u'\n';
  // Two passes over the same list put the common options last, wherever the entry holds them.
  for (const bool common : {false, true}) {
    for (const TOption& option : Command.Options) {
      if (option.Common != common) continue;
      // A common option is measured by itself, so its help starts two spaces after its own name
      // instead of in the shared column.
      const qsizetype column = common ? OptionTerm(option).size() : width;
      // Two leading spaces plus a term padded to column + 2 make column + 4, the same value
      // Indented gets, so further help lines stand under the first. In extract's help, with a
      // width of 16, "-q, --quiet" is padded to 18 and its text starts after 20 characters. The
      // two numbers have to change together.
      help += QStringLiteral("  ") + OptionTerm(option).leftJustified(column + 2) + Indented(option.Help, column + 4) + u'\n';
    }
  }
  return help;
}

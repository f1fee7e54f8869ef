# Turns a program's --help text into man page markup.
#   part=synopsis  the "Usage:" line, with the lines that continue it
#                  (indented under the program's name), as a .SY block; its
#                  first `bold` words (the program, a command's name) in bold
#   part=body      the rest: paragraphs, "Heading:" lines as sections, and
#                  "  TERM  DESCRIPTION" items (continued by deeper-indented
#                  lines) as tagged paragraphs; with summary=skip the first
#                  paragraph, which the page's NAME line already says
# Options in bold, upper-case placeholders in italics; a dash that starts a
# word is a minus sign (\-), and so is every dash of that word, so that
# options can be copied from the page; a hyphen inside a word stays one.

function escape(text,   out, i, c, previous, option) {
  out = ""
  previous = " "
  option = 0
  for (i = 1; i <= length(text); i++) {
    c = substr(text, i, 1)
    if (c == "-" && index(" ([|'\"/=,", previous) > 0) option = 1
    else if (c == " ") option = 0
    if (c == "\\") out = out "\\e"
    else if (c == "-" && option) out = out "\\-"
    else out = out c
    previous = c
  }
  return out
}

# Options bold, placeholders italic, the first `boldwords` names bold.
function styled(text, boldwords,   out, token) {
  out = ""
  while (match(text, /-*[A-Za-z0-9][A-Za-z0-9_-]*/)) {
    out = out escape(substr(text, 1, RSTART - 1))
    token = substr(text, RSTART, RLENGTH)
    text = substr(text, RSTART + RLENGTH)
    if (token ~ /^-/ || boldwords-- > 0) out = out "\\fB" escape(token) "\\fR"
    else out = out "\\fI" escape(token) "\\fR"
  }
  return out escape(text)
}

# A line of text; one that starts with a control character is made plain.
function emit(text) {
  if (text ~ /^[.']/) text = "\\&" text
  print text
}

function trimmed(text) {
  sub(/^ +/, "", text)
  sub(/ +$/, "", text)
  return text
}

BEGIN { inparagraph = 0; initem = 0; paragraphs = 0 }

function synopsis(   program) {
  program = usage
  sub(/ .*/, "", program)
  sub(/^[^ ]*/, "", usage)
  sub(/.*\//, "", program)  # the name, whatever path the program was run by
  print ".SY " program
  if (trimmed(usage) != "") emit(styled(trimmed(usage), bold - 1))
  print ".YS"
}

NR == 1 && /^Usage: / { usage = substr($0, 8); inusage = 1; next }
inusage && /^       [^ ]/ { usage = usage " " trimmed($0); next }
inusage {
  inusage = 0
  if (part == "synopsis") { synopsis(); exit }
}
END { if (inusage && part == "synopsis") synopsis() }
part != "body" { next }

/^ *$/ { inparagraph = 0; initem = 0; next }

/^[^ ].*:$/ && NF <= 3 {
  heading = substr($0, 1, length($0) - 1)
  print ".SH " toupper(heading)
  inparagraph = 0; initem = 0
  next
}

/^[^ ]/ {
  if (!inparagraph) {
    paragraphs++
    inparagraph = 1
    skipping = (paragraphs == 1 && summary == "skip")
    if (!skipping) print ".PP"
  }
  if (!skipping) emit(escape($0))
  next
}

/^  [^ ]/ {
  line = trimmed($0)
  term = line
  description = ""
  if (match(line, /  +/)) {
    term = substr(line, 1, RSTART - 1)
    description = substr(line, RSTART + RLENGTH)
  }
  print ".TP"
  emit(styled(term, 0))
  if (description != "") emit(escape(description))
  initem = 1; inparagraph = 0
  next
}

{ emit(escape(trimmed($0))) }

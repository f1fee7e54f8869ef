#!/usr/bin/env python3
"""Checks that the README stays whole: every link to one of its headings
names a heading (by the anchor rule of GitHub), every picture it shows and
every file it links exists, every file in docs/ is shown or linked, and every
command of the command line's help is named in its prose, not only inside a
code block."""
import argparse
import re
import subprocess
import sys
from pathlib import Path


def anchor(heading: str) -> str:
    """GitHub's anchor of a heading: lower case, punctuation but hyphens
    and spaces dropped, spaces made hyphens."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def prose_and_headings(lines):
    """The lines outside fenced code blocks, and the headings among them."""
    prose, headings, fenced = [], [], False
    for line in lines:
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        prose.append(line)
        match = re.match(r"^#{1,6} (.*)$", line)
        if match:
            headings.append(match.group(1))
    return prose, headings


def anchors_of(headings):
    seen, anchors = {}, set()
    for heading in headings:
        base = anchor(heading)
        count = seen.get(base, 0)
        anchors.add(base if count == 0 else f"{base}-{count}")
        seen[base] = count + 1
    return anchors


def help_commands(program: str):
    """The commands the program's help lists: the first word of each line
    under "Commands:"."""
    text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    commands, inside = [], False
    for line in text.splitlines():
        if line.startswith("Commands:"):
            inside = True
            continue
        if inside:
            if not line.strip():
                break
            match = re.match(r"^  (\w[\w-]*)\b", line)
            if match:
                commands.append(match.group(1))
    return commands


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("readme", type=Path)
    parser.add_argument("--program", required=True, help="the built command line, whose --help lists its commands")
    args = parser.parse_args()

    root = args.readme.parent
    lines = args.readme.read_text(encoding="utf-8").splitlines()
    prose, headings = prose_and_headings(lines)
    text = "\n".join(prose)
    anchors = anchors_of(headings)
    problems = []

    for target in re.findall(r"\]\(#([^)]*)\)", text):
        if target not in anchors:
            problems.append(f"a link to #{target}, which no heading is")
    linked = set()
    for target in re.findall(r"\]\(([^)#][^)]*)\)", text):
        target = target.split(" ")[0]
        if re.match(r"^[a-z]+:", target):
            continue
        linked.add(Path(target).as_posix())
        if not (root / target).exists():
            problems.append(f"{target} is shown or linked but does not exist")
    docs = root / "docs"
    if docs.is_dir():
        for file in sorted(docs.iterdir()):
            if file.relative_to(root).as_posix() not in linked:
                problems.append(f"{file.relative_to(root).as_posix()} is not shown in the README")
    for command in help_commands(args.program):
        if command == "help":
            continue
        if not re.search(rf"`(brimholt-archive )?{re.escape(command)}\b[^`]*`", text):
            problems.append(f"the command {command} is named in no sentence of the README")

    for problem in problems:
        print(f"{args.readme}: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

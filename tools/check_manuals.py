#!/usr/bin/env python3
"""Checks the manual pages against the programs they describe.

  check_manuals.py --pages DIR --ja-pages JA_DIR --messages console/messages.h
                   --program PATH/powerspec --program PATH/ripplegen

DIR holds PROGRAM.1 in English, JA_DIR PROGRAM.1 in Japanese, for each program
(a build tree's man/ and man/ja/, or an installed share/man/man1/ and
share/man/ja/man1/, where they may be PROGRAM.1.gz).
For every page:
  - lint: mandoc -Tlint reports nothing (for the Japanese pages from the level
    "warning" up: the style rule of 80 bytes a line would cut Japanese text,
    three bytes a character, at 26 characters), and groff -ww reports nothing;
  - every option that PROGRAM --help prints has an entry in OPTIONS;
  - every console text of messages.h that PROGRAM can show is in the page;
  - the footer states the version that PROGRAM --version prints;
  - a COPYRIGHT section names the MIT licence.
Prints each fault and exits with 1; exits with 77 (skipped) when neither mandoc
nor groff is installed.
"""

import argparse
import gzip
import os
import re
import shlex
import shutil
import tempfile
import subprocess
import sys

# Console texts that neither program shows: the threshold prompt of the slot
# operations, which no program calls.
NOT_SHOWN = {"PROMPT_THRESHOLD", "MESSAGE_THRESHOLD_MISSING"}
# Texts that only powerspec shows: those of reading an image, of the spectrum
# and of its options. Every other text is one of both programs.
POWERSPEC_ONLY = {
    "PROMPT_INPUT_FILE",
    "MESSAGE_NO_SUCH_FILE",
    "MESSAGE_CANNOT_READ",
    "MESSAGE_NOT_P5",
    "MESSAGE_HEADER_CUT",
    "MESSAGE_HEADER_BROKEN",
    "FORMAT_ECHO_SIZE",
    "FORMAT_ECHO_MAX_GRAY",
    "FORMAT_SIZE_TOO_LARGE",
    "MESSAGE_USE_SMALLER_IMAGE",
    "MESSAGE_SIZE_NEGATIVE",
    "MESSAGE_BAD_MAX_GRAY",
    "MESSAGE_RASTER_CUT",
    "MESSAGE_READ_DONE",
    "MESSAGE_NOT_SQUARE",
    "MESSAGE_SOURCE_DATA",
    "MESSAGE_PROFILE_DONE",
    "MESSAGE_PROFILE_IS_OUTPUT",
    "MESSAGE_UNKNOWN_WINDOW",
    "MESSAGE_PROFILE_NAME_MISSING",
    "MESSAGE_POWER_NAME_MISSING",
    "MESSAGE_UNKNOWN_SCALE",
    "MESSAGE_BAD_PIXEL_SIZE",
    "MESSAGE_BAD_UNIT",
    "MESSAGE_UNIT_WITHOUT_PIXEL_SIZE",
    "MESSAGE_UNKNOWN_RMAX",
    "MESSAGE_POWER_DONE",
    "FORMAT_OUTPUT_IS_IMAGE",
    "FORMAT_OUTPUT_IS_OTHER_OUTPUT",
    "MESSAGE_BAD_THREAD_COUNT",
    # Only powerspec has options to repeat and secondary outputs.
    "FORMAT_REPEATED_OPTION",
    "FORMAT_OUTPUT_IS_INPUT",
    "MESSAGE_NOT_PGM",
    "MESSAGE_SIZE_OUT_OF_RANGE",
    "MESSAGE_MAX_GRAY_OUT_OF_RANGE",
    "MESSAGE_SAMPLE_ABOVE_MAX",
    "MESSAGE_PLAIN_NOT_NUMBER",
    "FORMAT_MEMORY_SHORT",
    "MESSAGE_STANDARD_INPUT_NEEDS_NAMES",
    "MESSAGE_TWO_STANDARD_OUTPUTS",
    "MESSAGE_BAD_TUKEY_ALPHA",
    "MESSAGE_UNKNOWN_DETREND",
    "MESSAGE_BAD_TILE",
    "MESSAGE_BAD_OVERLAP",
    "MESSAGE_OVERLAP_WITHOUT_TILE",
    "MESSAGE_AVERAGE_LIST_MISSING",
    "MESSAGE_AVERAGE_WITH_INPUT",
    "FORMAT_TILE_TOO_LARGE",
    "FORMAT_LIST_CANNOT_READ",
    "FORMAT_OUTPUT_IS_LIST",
    "MESSAGE_LIST_EMPTY",
    "FORMAT_LIST_NO_SUCH_FILE",
    "FORMAT_LIST_CANNOT_READ_IMAGE",
    "FORMAT_LIST_SHAPE_DIFFERS",
    "FORMAT_TILES_USED",
    "FORMAT_IMAGES_AVERAGED",
}
OPTIONS_SECTIONS = {"OPTIONS", "オプション"}
COPYRIGHT_SECTIONS = {"COPYRIGHT", "著作権"}
FONT_ALTERNATING = {".BI", ".BR", ".IB", ".IR", ".RB", ".RI"}


def console_texts(messages_path):
    """Name and text of every console text (the usages aside) in messages.h."""
    source = open(messages_path, encoding="utf-8").read()
    texts = {}
    pattern = r'inline constexpr char (\w+)\[\] =\s*((?:"(?:[^"\\]|\\.)*"\s*)+);'
    for name, literals in re.findall(pattern, source):
        if name.startswith("USAGE_"):
            continue
        parts = re.findall(r'"((?:[^"\\]|\\.)*)"', literals)
        texts[name] = "".join(parts).replace("\\n", "\n")
    return texts


def plain_text(line):
    """The text of one page line as a reader sees it: escapes resolved, the
    arguments of a font macro joined as the macro joins them."""
    for escape, replacement in ((r"\\f[BIRP]", ""), (r"\\[&:c]", ""), (r"\\-", "-"),
                                (r"\\~", " "), (r"\\\(dq", '"'), (r"\\e", "\\")):
        line = re.sub(escape, lambda _: replacement, line)
    if not line.startswith("."):
        return line
    macro, _, arguments = line.partition(" ")
    try:
        words = shlex.split(arguments, posix=True)
    except ValueError:
        words = arguments.split()
    return ("" if macro in FONT_ALTERNATING else " ").join(words)


def section_lines(lines, names):
    """The lines of the first section titled by one of `names`, without its heading."""
    found = []
    inside = False
    for line in lines:
        if line.startswith(".SH"):
            if inside:
                break
            inside = plain_text(line) in names
        elif inside:
            found.append(line)
    return found


def option_entries(lines):
    """The options named by the tags of the OPTIONS section: --name of every
    tag, or -- for the tag that is -- alone."""
    entries = set()
    section = None
    for index, line in enumerate(lines):
        if line.startswith(".SH"):
            section = plain_text(line)
        elif section in OPTIONS_SECTIONS and line.startswith(".TP") and index + 1 < len(lines):
            match = re.match(r"(--[a-z][a-z-]*|--(?![\w-]))", plain_text(lines[index + 1]))
            if match:
                entries.add(match.group(1))
    return entries


def help_options(program):
    output = subprocess.run([program, "--help"], capture_output=True, check=True).stdout
    text = output.decode("latin-1")  # the option names are ASCII in every console charset
    return set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|--(?![\w-]))", text))


def program_version(program):
    output = subprocess.run([program, "--version"], capture_output=True, check=True).stdout
    return output.decode("latin-1").split()[-1]


def lint(page, japanese):
    faults = []
    if shutil.which("mandoc"):
        command = ["mandoc", "-Tlint"] + (["-W", "warning"] if japanese else []) + [page]
        result = subprocess.run(command, capture_output=True, text=True)
        report = (result.stdout + result.stderr).strip()
        if result.returncode != 0 or report:
            faults.append(f"mandoc -Tlint: {report or 'status ' + str(result.returncode)}")
    if shutil.which("groff"):
        command = ["groff", "-k", "-man", "-Tutf8", "-ww", "-z", page]
        result = subprocess.run(command, capture_output=True, text=True)
        report = (result.stdout + result.stderr).strip()
        if result.returncode != 0 or report:
            faults.append(f"groff -ww: {report or 'status ' + str(result.returncode)}")
    return faults


def check_page(page, japanese, program_name, options, version, texts):
    lines = open(page, encoding="utf-8").read().splitlines()
    faults = lint(page, japanese)
    for option in sorted(options - option_entries(lines)):
        faults.append(f"{option} (from --help) has no entry in the options")
    shown = "\n".join(plain_text(line) for line in lines)
    for name, text in sorted(texts.items()):
        if name in NOT_SHOWN or (program_name != "powerspec" and name in POWERSPEC_ONLY):
            continue
        words = re.split(r"%[a-z]", text.strip())
        if not re.search(r"\S+".join(re.escape(word) for word in words), shown):
            faults.append(f"{name} is not described: {text.strip()!r}")
    licence = section_lines(lines, COPYRIGHT_SECTIONS)
    if not any("MIT licence" in line or "MIT ライセンス" in line for line in licence):
        faults.append("no COPYRIGHT section naming the MIT licence")
    heading = next((line for line in lines if line.startswith(".TH")), "")
    if f'"ripple_spectrum {version}"' not in heading:
        faults.append(f"the footer does not state version {version}: {heading}")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", required=True)
    parser.add_argument("--ja-pages", required=True)
    parser.add_argument("--messages", required=True)
    parser.add_argument("--program", action="append", required=True)
    arguments = parser.parse_args()
    if not shutil.which("mandoc") and not shutil.which("groff"):
        print("neither mandoc nor groff installed: manuals not checked")
        return 77
    texts = console_texts(arguments.messages)
    faults = []
    for program in arguments.program:
        name = os.path.splitext(os.path.basename(program))[0]
        options = help_options(program)
        version = program_version(program)
        for japanese in (False, True):
            page = os.path.join(arguments.ja_pages if japanese else arguments.pages, name + ".1")
            if os.path.exists(page):
                faults += [f"{page}: {fault}" for fault in
                           check_page(page, japanese, name, options, version, texts)]
            elif os.path.exists(page + ".gz"):
                # The page as man reads it; groff takes no compressed input.
                with tempfile.TemporaryDirectory() as work:
                    plain = os.path.join(work, name + ".1")
                    with gzip.open(page + ".gz") as packed, open(plain, "wb") as out:
                        out.write(packed.read())
                    faults += [f"{page}.gz: {fault.replace(plain, page + '.gz')}" for fault in
                               check_page(plain, japanese, name, options, version, texts)]
            else:
                faults.append(f"{page}: missing")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

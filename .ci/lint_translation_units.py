#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""clang-tidy over the translation units of a compile database, and every
source of a test program's unity batch compiled by itself.

Usage: lint_translation_units.py BUILD_DIR JOBS SOURCE...

BUILD_DIR holds compile_commands.json of a Linux build (the lint preset).
The SOURCEs are the project's C++ sources to check, relative to the
checkout, which is the current directory.

clang-tidy spends most of its time matching its checks against every
declaration the translation unit sees, GoogleTest's and the standard
library's included: it only drops the diagnostics there. So each test
program is checked in its unity source (the lint preset makes one for
each program), one translation unit in place of one per file; each file
it includes is reported as the project's own code (the header filter of
.clang-tidy reaches it). The configuration clang-tidy would find for a file in its
own directory is the one it is checked with, handed over explicitly,
since clang-tidy would otherwise look for it beside the generated
source in the build folder. The sources that reach neither the database
nor a unity batch (those of an optional build, such as the libFuzzer
target) are checked with the project's standard flags.

A source of a unity batch might compile only beside the others (using a
name that another declares, or a header that another includes). Each
such source is therefore also compiled by itself with its batch's
command (-fsyntax-only, every warning an error as in the build).

Prints the diagnostics, each unit's once, in a fixed order; exits 1 when
there is any.
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

UNITY_INCLUDE = re.compile(r'^#include "(.*)"$', re.MULTILINE)
# Counts that clang-tidy prints of the diagnostics it did not report.
TIDY_NOISE = re.compile(
    r"^(\d+ warnings? (and \d+ errors? )?generated\.|Suppressed \d+ warnings.*"
    r"|Use -header-filter.*)$"
)


def unity_sources(entry):
    """The files a unity source includes, or None for an ordinary source."""
    path = entry["file"]
    if not re.search(r"/Unity/unity_[^/]*$", path):
        return None
    with open(path, encoding="utf-8") as source:
        return [os.path.normpath(p) for p in UNITY_INCLUDE.findall(source.read())]


def tidy_config(source, cache):
    """clang-tidy's configuration for a source of the checkout, as it finds
    it from the source's own directory."""
    directory = os.path.dirname(source)
    if directory not in cache:
        cache[directory] = subprocess.run(
            ["clang-tidy", "--dump-config", source],
            check=True,
            capture_output=True,
            text=True,
        ).stdout
    return cache[directory]


def alone_command(entry, source):
    """The entry's compile command for one of its unity sources, syntax only."""
    if "arguments" in entry:
        args = list(entry["arguments"])
    else:
        args = shlex.split(entry["command"])
    output = args.index("-o")
    del args[output : output + 2]
    compile_flag = args.index("-c")
    if os.path.normpath(os.path.join(entry["directory"], args[compile_flag + 1])) != entry["file"]:
        raise SystemExit(f"{entry['file']}: its command does not end with -c and the file")
    args[compile_flag : compile_flag + 2] = ["-fsyntax-only", source]
    return args


def run(job):
    title, args, directory = job
    result = subprocess.run(
        args, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True
    )
    lines = [line for line in result.stdout.splitlines() if not TIDY_NOISE.match(line)]
    return title, result.returncode, lines


def main():
    build, jobs, sources = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    root = os.getcwd()
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as database:
        entries = json.load(database)

    config_dir = os.path.join(build, "clang-tidy-configs")
    os.makedirs(config_dir, exist_ok=True)
    configs = {}
    unity_jobs, file_jobs, alone_jobs, reached = [], [], [], set()
    command = ["clang-tidy", "--quiet", "--use-color=false", "-p", build]
    for entry in entries:
        included = unity_sources(entry)
        if included is None:
            reached.add(entry["file"])
            title = f"clang-tidy {os.path.relpath(entry['file'], root)}"
            file_jobs.append((title, command + [entry["file"]], root))
            continue
        reached.update(included)
        found = {tidy_config(os.path.relpath(p, root), configs) for p in included}
        if len(found) != 1:
            directories = sorted({os.path.relpath(os.path.dirname(p), root) for p in included})
            raise SystemExit(
                f"{os.path.relpath(entry['file'], root)}: clang-tidy finds different "
                f"configurations in {', '.join(directories)}, where its files are; "
                "a unity source is checked with one alone"
            )
        config = os.path.join(config_dir, f"{len(unity_jobs)}.yaml")
        with open(config, "w", encoding="utf-8") as out:
            out.write(found.pop())
        unity_jobs.append(
            (
                f"clang-tidy {os.path.relpath(entry['file'], root)}, "
                f"the unity source of {len(included)} files",
                command + [f"--config-file={config}", entry["file"]],
                root,
            )
        )
        if len(included) > 1:
            for source in included:
                alone_jobs.append(
                    (
                        f"{os.path.relpath(source, root)} compiled by itself, "
                        f"not beside the others of {os.path.relpath(entry['file'], root)}",
                        alone_command(entry, source),
                        entry["directory"],
                    )
                )
    for source in sources:
        if os.path.join(root, source) not in reached:
            file_jobs.append(
                (
                    f"clang-tidy {source} (not in the default build)",
                    command[:3] + [source, "--", "-std=c++20", "-I."],
                    root,
                )
            )

    # The unity sources take longest: they start first.
    failed = False
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for title, status, lines in pool.map(run, unity_jobs + file_jobs + alone_jobs):
            if status != 0 or lines:
                failed = True
                print(f"== {title}: status {status}")
                print("\n".join(lines))
    print(
        f"{len(unity_jobs) + len(file_jobs)} units through clang-tidy "
        f"({len(unity_jobs)} of them unity sources), "
        f"{len(alone_jobs)} files of those compiled by themselves"
    )
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

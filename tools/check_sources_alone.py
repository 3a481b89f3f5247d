#!/usr/bin/env python3
"""Compiles each source of the program alone, syntax only, and names those that fail.

A library's sources are built eight at a time as one file (UNITY_BUILD), so a source that forgets
an include still builds while an earlier source of its batch includes the header for it; it breaks
only when the batches are cut differently. This check takes each source's compile command from a
configured build folder's compile_commands.json (CMAKE_EXPORT_COMPILE_COMMANDS, on in the root
CMakeLists.txt), reads the sources of every unity batch out of the batch file, and runs the
command once per source with -fsyntax-only. Tests and benchmarks are left out: they are not
batched. With --headers it compiles each header of those folders alone too, with the command of
the source beside it (or of another source of its folder): a header that leans on what its
includers included before it.

  ./tools/check_sources_alone.py [build folder, default build-test] [-j jobs, default 3]
                                 [--headers] [--only TEXT: the sources whose path holds TEXT]

Exit status 1 and the compiler's first lines per failing source when one does not compile alone.
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def sources_of(entry, root, build):
    """The sources of the tree an entry compiles: the entry's file, or those its batch includes."""
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if os.path.basename(os.path.dirname(path)) == "Unity":
        with open(path) as f:
            files = UNITY_INCLUDE.findall(f.read())
    else:
        files = [path]
    ours = []
    for f in files:
        f = os.path.normpath(f)
        rel = os.path.relpath(f, root)
        if rel.startswith("..") or f.startswith(build + os.sep):
            continue  # generated: moc, rcc, protoc
        if rel.split(os.sep)[0] in ("tests", "bench"):
            continue
        ours.append(f)
    return ours


def syntax_command(entry, source):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD") or a == entry["file"]:
            continue
        out.append(a)
    return out + ["-fsyntax-only", source]


def header_jobs(sources):
    by_folder = {}
    for source, job in sorted(sources.items()):
        by_folder.setdefault(os.path.dirname(source), job)
    headers = {}
    for folder, (directory, _) in by_folder.items():
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".h"):
                continue
            header = os.path.join(folder, name)
            beside = sources.get(header[:-2] + ".cpp", by_folder[folder])
            command = beside[1][:-1] + ["-x", "c++", "-Wno-pragma-once-outside-header", header]
            headers[header] = (directory, command)
    return headers


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build-test")
    parser.add_argument("-j", type=int, default=3)
    parser.add_argument("--headers", action="store_true")
    parser.add_argument("--only", default="")
    options = parser.parse_args()
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    build = os.path.abspath(os.path.join(root, options.build))
    database = os.path.join(build, "compile_commands.json")
    if not os.path.exists(database):
        print(f"{database} is missing: configure that build folder first", file=sys.stderr)
        return 2
    with open(database) as f:
        entries = json.load(f)
    jobs = {}
    for entry in entries:
        for source in sources_of(entry, root, build):
            jobs.setdefault(source, (entry["directory"], syntax_command(entry, source)))
    if options.headers:
        jobs.update(header_jobs(jobs))
    jobs = {s: job for s, job in jobs.items() if options.only in os.path.relpath(s, root)}

    def run(item):
        source, (directory, command) = item
        result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        return source, result.returncode, result.stderr

    failed = []
    with ThreadPoolExecutor(max_workers=options.j) as pool:
        for source, code, errors in pool.map(run, sorted(jobs.items())):
            if code != 0:
                failed.append(source)
                first = "\n".join(errors.splitlines()[:8])
                print(f"{os.path.relpath(source, root)}: does not compile alone\n{first}\n",
                      file=sys.stderr)
    print(f"{len(jobs)} files compiled alone, {len(failed)} failed", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

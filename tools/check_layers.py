#!/usr/bin/env python3
"""Fails, naming file and line, when the tree breaks its layering.

The check reads what CMake and the compiler know, not the text of the lists: it configures the tree
into a folder of its own (build-layers/ at the root, kept from run to run; CMake runs again only
when a list changed) with a query of CMake's file API, and takes from CMake's code model every
target's sources, compile flags, include paths, precompiled headers and links (aliases, INTERFACE
libraries, generator expressions, link_libraries() and whatever the lists compute already
resolved). Each source is then run through the compiler's preprocessor with its own flags, so the
compiler decides what an `#include` names and whether it is read at all (comments, strings, `#if`,
macros, every spelling of the directive); the line markers of its output say which file included
which, at which line.

Five rules:
  1. A folder includes headers of its own and of the folders below it in LAYERS, never of one
     above it (or of a folder missing from LAYERS).
  2. A target includes only headers of its own, of the targets it links (directly or through
     them), or of no target at all (the shared test and benchmark helpers). A header of a library
     folder belongs to a target: listed among its sources, or beside a source of the same name.
  3. A target of a library folder links no target of a folder above it, nor of tests/ or bench/;
     of the targets of one folder, a target links only those declared before it (the lower
     target of a folder first). Together these leave no cycle of links. A link counts however it
     is written: a target, an alias, an INTERFACE library between them, the objects of a target
     among the sources ($<TARGET_OBJECTS:...>), or the path of a target's library file.
  4. The root CMakeLists.txt's QUORVEX_AREAS, as CMake holds it at the end of that list, lists the
     folders of LAYERS in their order.
  5. Every CMakeLists.txt of our folders is read by CMake (an add_subdirectory() reaches it).
What is read is what this configuration compiles (tests and benchmarks on): an include inside an
`#if` that no flag of the build makes true counts for nothing. A precompiled header counts as an
include of its target, at the line of the CMake list that names it; a Designer form (.ui) among a
target's sources counts as the header uic makes of it, its custom widgets' headers included at the
line of the form that names them. A header the preprocessor cannot find (one the build generates:
gRPC stubs, moc and uic output) is taken as empty; it is not ours. A configuration that fails fails
the check, with CMake's own message. An include is named at its file and line; a link at the line
where CMake's model places it (where links run in a circle the model may give the declaration of
the target instead).

Run from anywhere, with the root as its argument or none (the tree above tools/); exit status 1
and one line per fault when the tree breaks a rule. The preprocessor runs on every core, once per
source; its findings are kept in build-layers/ until the source, a file it includes, a folder of
its include path or its flags change.
"""

import concurrent.futures
import glob
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

# The folders of the program, lowest first; a folder may include only itself and what comes
# before it. The same order, grouped, is the layer table of docs/architecture.md.
LAYERS = [
    ("small pieces", ["utils"]),
    ("client", ["proto", "quorvex_data_lib", "data_server"]),
    ("model", ["channels", "shifts", "data"]),
    ("services", ["scripts"]),
    ("settings", ["settings"]),
    ("drawing", ["openGL_primitives", "areas", "data_draw"]),
    ("windows", ["draw_widget", "widgets", "preferences", "shift_tune", "lens", "notebook",
                 "known_data", "show_video"]),
    ("shell", ["app"]),
]

# Headers that a lower folder may still include although they live above it, each with the
# reason. Keep this empty but for a move in progress.
ALLOWED_UPWARD = {}

# Folders of our own code that are not libraries of LAYERS: their files are checked by rule 2.
TOP_FOLDERS = ["tests", "bench", "resources"]

# The check's own build folder, below the root, and what it configures.
BUILD_FOLDER = "build-layers"
CONFIGURE_OPTIONS = ["-DQUORVEX_TESTS=ON", "-DQUORVEX_BENCH=ON"]
QUERIES = ["codemodel-v2", "toolchains-v1"]

# Run by CMake right after the root's project(). Once the root list has been read to its end
# (and the calls it deferred before have run), it writes what QUORVEX_AREAS then holds, the aliases
# that the link lists name, and each target's own links as CMake evaluates them when it generates
# the build (generator expressions, link_libraries(), properties set by hand all taken in): the
# LINK_LIBRARIES of a target that is built, the INTERFACE_LINK_LIBRARIES of an INTERFACE library.
PROBE = """include_guard(GLOBAL)
function(quorvex_layers_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    quorvex_layers_targets("${folder}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()
function(quorvex_layers_write)
  set(out "${CMAKE_BINARY_DIR}/layers")
  if(DEFINED QUORVEX_AREAS)
    file(WRITE "${out}/areas.txt" "${QUORVEX_AREAS}")
  else()
    file(WRITE "${out}/areas.txt" "-")
  endif()
  quorvex_layers_targets("${CMAKE_SOURCE_DIR}" targets)
  set(links "")
  set(aliases "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    set(property LINK_LIBRARIES)
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(property INTERFACE_LINK_LIBRARIES)
    endif()
    get_target_property(written ${target} ${property})
    if(written)
      string(REGEX MATCHALL "[^$<>,;:]+(::[^$<>,;:]+)*" names "${written}")
      foreach(name IN LISTS names)
        if(TARGET "${name}")
          get_target_property(aliased "${name}" ALIASED_TARGET)
          if(aliased)
            string(APPEND aliases "${name}\\t${aliased}\\n")
          endif()
        endif()
      endforeach()
    endif()
    get_target_property(folder ${target} SOURCE_DIR)
    string(APPEND links "${target}\\t${type}\\t${folder}\\t"
      "$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},${property}>>\\n")
  endforeach()
  file(WRITE "${out}/aliases.txt" "${aliases}")
  file(GENERATE OUTPUT "${out}/links.txt" CONTENT "${links}")
endfunction()
function(quorvex_layers_defer)
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL quorvex_layers_write)
endfunction()
if(CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL quorvex_layers_defer)
endif()
"""

# A line marker of the preprocessor's output: `# line "file" flags`; flag 1 enters an included
# file, 2 comes back to its includer.
LINE_MARKER = re.compile(rb'^# (\d+) "((?:[^"\\]|\\.)*)"((?: \d)*)$', re.M)
MISSING = re.compile(r"fatal error: ([^:\n]+): No such file or directory")
CMAKE_ERROR = re.compile(r"^CMake Error at ([^\n]+?):(\d+) \(([^)]*)\):\n"
                         r"((?:[ \t]*\n|  [^\n]*\n)*)",
                         re.M)
UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)
SOURCE_EXTENSIONS = (".c", ".cc", ".cpp", ".cxx")


def folder_rank():
    rank = {}
    for _, folders in LAYERS:
        for folder in folders:
            rank[folder] = len(rank)
    return rank


def top_folder(path):
    top = path.split("/", 1)[0] if "/" in path else ""
    return "" if top == "." else top


class Target:
    def __init__(self, name, kind, folder, data=None):
        self.name = name
        self.type = kind
        self.folder = folder  # the top folder of the list that declares it; "" for the root's
        self.data = data or {}  # its object of CMake's code model, where the model has one
        self.graph = self.data.get("backtraceGraph", {"nodes": [], "files": []})
        self.declared = outermost(self.graph, self.data.get("backtrace"))
        self.files = set()  # the tree's files among its sources, relative to the root
        self.links = {}  # name: how (a target, its file or its objects) of each target it links
        self.backtraces = {}  # name: backtrace index of the model's dependency on each target


def frames(graph, index):
    """The (file, line) of a backtrace, innermost first."""
    out = []
    while index is not None:
        node = graph["nodes"][index]
        if "line" in node:
            out.append((graph["files"][node["file"]], node["line"]))
        index = node.get("parent")
    return out


def outermost(graph, index):
    chain = frames(graph, index)
    return chain[-1] if chain else ("", 0)


def where(graph, index, fallback):
    """The place of a backtrace to name: its innermost frame in a folder of ours (past the helpers
    of cmake/ that do what a list asks), or the innermost frame at all."""
    chain = frames(graph, index)
    ours = set(folder_rank()) | set(TOP_FOLDERS)
    for path, line in chain:
        if not os.path.isabs(path) and top_folder(path) in ours:
            return f"{path}:{line}"
    if chain:
        return f"{chain[0][0]}:{chain[0][1]}"
    return f"{fallback[0]}:{fallback[1]}"


class Check:
    def __init__(self, root, build=None):
        self.root = os.path.realpath(root)
        self.build = os.path.realpath(build or os.path.join(self.root, BUILD_FOLDER))
        self.own = os.path.join(self.build, "layers")
        self.errors = []
        self.targets = {}
        self.owners = {}
        self.forms = {}  # basename of a form: its path relative to the root
        self.relatives = {}

    # -- Where a file lies.

    def relative(self, path):
        """`path` relative to the root when it is a file of our folders, else None."""
        if path not in self.relatives:
            self.relatives[path] = self.find_relative(path)
        return self.relatives[path]

    def find_relative(self, path):
        path = os.path.realpath(path)
        if path == self.build or path.startswith(self.build + os.sep):
            return None
        rel = os.path.relpath(path, self.root)
        if rel.startswith(".."):
            return None
        rel = rel.replace(os.sep, "/")
        if top_folder(rel) in folder_rank() or top_folder(rel) in TOP_FOLDERS:
            return rel
        return None

    # -- CMake.

    def configure(self):
        """Configures the tree into the check's folder, or lets Ninja run CMake again when a list
        changed. Returns whether CMake's model is there to read."""
        os.makedirs(self.own, exist_ok=True)
        query = os.path.join(self.build, ".cmake", "api", "v1", "query")
        os.makedirs(query, exist_ok=True)
        for name in QUERIES:
            open(os.path.join(query, name), "a").close()
        probe = os.path.join(self.own, "probe.cmake")
        if read_text(probe) != PROBE:
            with open(probe, "w") as f:
                f.write(PROBE)
        ninja = shutil.which("ninja")
        cache = os.path.join(self.build, "CMakeCache.txt")
        cached = self.cached(cache)
        if ninja and os.path.exists(os.path.join(self.build, "build.ninja")) and \
                cached.get("CMAKE_HOME_DIRECTORY") == self.root and \
                cached.get("CMAKE_PROJECT_INCLUDE") == probe:
            command = [ninja, "-C", self.build, "build.ninja"]
        else:
            command = ["cmake", "-S", self.root, "-B", self.build,
                       f"-DCMAKE_PROJECT_INCLUDE={probe}"] + CONFIGURE_OPTIONS
            if ninja and not os.path.exists(cache):
                command += ["-G", "Ninja"]
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors="replace")
        if done.returncode == 0:
            return True
        found = False
        for m in CMAKE_ERROR.finditer(done.stdout):
            path = m.group(1)
            rel = os.path.relpath(path, self.root) if os.path.isabs(path) else path
            message = " ".join(m.group(4).split())
            self.errors.append(f"{rel}:{m.group(2)}: the configuration fails: {m.group(3)}: "
                               f"{message}")
            found = True
        if not found:
            self.errors.append(f"CMakeLists.txt:1: the configuration fails:\n{done.stdout}")
        return False

    def cached(self, cache):
        """The entries of the folder's CMakeCache.txt that say whether it is the check's own."""
        entries = {}
        try:
            with open(cache) as f:
                for line in f:
                    name = line.split(":", 1)[0]
                    if name in ("CMAKE_HOME_DIRECTORY", "CMAKE_PROJECT_INCLUDE") and "=" in line:
                        entries[name] = os.path.realpath(line.split("=", 1)[1].strip())
        except OSError:
            pass
        return entries

    def reply(self, name):
        with open(os.path.join(self.build, ".cmake", "api", "v1", "reply", name)) as f:
            return json.load(f)

    def load(self):
        replies = os.path.join(self.build, ".cmake", "api", "v1", "reply")
        index = json.loads(read_text(max(glob.glob(os.path.join(replies, "index-*.json")))))
        responses = index["reply"]
        codemodel = self.reply(responses["codemodel-v2"]["jsonFile"])
        toolchains = self.reply(responses["toolchains-v1"]["jsonFile"])
        self.compilers = {t["language"]: t["compiler"]["path"]
                          for t in toolchains["toolchains"] if "path" in t.get("compiler", {})}
        config = codemodel["configurations"][0]
        self.directories = {d["source"] for d in config["directories"]}
        by_id = {}
        for entry in config["targets"]:
            data = self.reply(entry["jsonFile"])
            if data["type"] == "UTILITY":
                continue
            target = Target(data["name"], data["type"], top_folder(data["paths"]["source"] + "/"),
                            data)
            by_id[entry["id"]] = target
            self.targets[target.name] = target
        self.artifacts = {}
        for target in self.targets.values():
            for dep in target.data.get("dependencies", []):
                other = by_id.get(dep["id"])
                if other is not None and "backtrace" in dep:
                    target.backtraces[other.name] = dep["backtrace"]
            for artifact in target.data.get("artifacts", []):
                path = os.path.normpath(os.path.join(self.build, artifact["path"]))
                self.artifacts[path] = target.name
        for target in list(self.targets.values()):
            for source in target.data.get("sources", []):
                path = os.path.join(self.root, source["path"])
                rel = self.relative(path)
                if rel is not None and not source.get("isGenerated"):
                    target.files.add(rel)
                    if rel.endswith(".ui"):
                        self.forms.setdefault(os.path.basename(rel)[:-3], rel)
                elif path.endswith((".o", ".obj")):
                    # $<TARGET_OBJECTS:...>: an object file in the build folder of its target.
                    m = re.search(r"/CMakeFiles/([^/]+)\.dir/", path)
                    if m and m.group(1) in self.targets:
                        target.links.setdefault(m.group(1), "objects")
                        if "backtrace" in source:
                            target.backtraces[m.group(1)] = source["backtrace"]
            for f in list(target.files):
                stem, ext = os.path.splitext(f)
                header = os.path.join(self.root, stem + ".h")
                if ext in SOURCE_EXTENSIONS and os.path.exists(header):
                    target.files.add(stem + ".h")
        # A test's fixture header listed among its sources is still a helper any test may share.
        for target in self.targets.values():
            for f in target.files:
                if not f.startswith("tests/"):
                    self.owners.setdefault(f, set()).add(target.name)
        self.load_links()
        return True

    def load_links(self):
        """Each target's own links, as the probe had CMake write them, aliases resolved; the
        targets the code model leaves out (an INTERFACE library without sources) are added."""
        aliases = dict(line.split("\t", 1) for line in
                       (read_text(os.path.join(self.own, "aliases.txt")) or "").splitlines()
                       if "\t" in line)
        rows = [line.split("\t") for line in
                (read_text(os.path.join(self.own, "links.txt")) or "").splitlines()]
        rows = [row for row in rows if len(row) == 4]
        for name, kind, folder, _ in rows:
            if name not in self.targets:
                rel = os.path.relpath(os.path.realpath(folder), self.root).replace(os.sep, "/")
                self.targets[name] = Target(name, kind, top_folder(rel + "/"))
        for name, _, _, items in rows:
            target = self.targets[name]
            for item in items.split(";"):
                item = aliases.get(item.strip(), item.strip())
                if not item:
                    continue
                if item in self.targets:
                    target.links[item] = "target"
                    continue
                dep = self.artifacts.get(os.path.normpath(os.path.join(self.build, item)))
                if item.startswith("-l"):
                    dep = next((n for p, n in self.artifacts.items() if os.path.basename(p) in
                                (f"lib{item[2:]}.a", f"lib{item[2:]}.so")), None)
                if dep is not None:
                    target.links.setdefault(dep, "file")

    def linked(self, name):
        """The targets `name` links, directly or through them, and itself."""
        seen, todo = set(), [name]
        while todo:
            t = todo.pop()
            if t not in seen and t in self.targets:
                seen.add(t)
                todo.extend(self.targets[t].links)
        return seen

    # -- The compiler.

    def units(self):
        """Every file the compiler reads as a translation unit, as (target, file, command, where
        the forced includes come from)."""
        stubs = os.path.join(self.own, "stubs")
        os.makedirs(stubs, exist_ok=True)
        units = []
        for target in sorted(self.targets.values(), key=lambda t: t.name):
            groups = target.data.get("compileGroups", [])
            commands = [self.command(target, i, g, stubs) for i, g in enumerate(groups)]
            for source in target.data.get("sources", []):
                index = source.get("compileGroupIndex")
                if index is None:
                    continue
                path = os.path.join(self.root, source["path"])
                rel = self.relative(path)
                if rel is not None and not source.get("isGenerated"):
                    units.append((target, rel, commands[index]))
                elif "/Unity/unity_" in path.replace(os.sep, "/"):
                    # A unity source includes several of the target's sources; each is read alone,
                    # with the flags of the unity source.
                    text = read_text(path) or ""
                    for included in UNITY_INCLUDE.findall(text):
                        rel = self.relative(os.path.join(os.path.dirname(path), included))
                        if rel is not None:
                            units.append((target, rel, commands[index]))
            if commands:
                for form in sorted(f for f in target.files if f.endswith(".ui")):
                    header = self.form_header(form)
                    if header:
                        units.append((target, header, commands[0]))
        return units

    def command(self, target, index, group, stubs):
        compiler = self.compilers.get(group["language"])
        if not compiler:
            return None
        args = [compiler]
        for fragment in group.get("compileCommandFragments", []):
            args += shlex.split(fragment["fragment"])
        # CMake's own forced include of the precompiled headers (and the flags that build them)
        # give way to the check's, whose lines name the lists that add each header.
        kept = []
        for arg in args:
            if kept and kept[-1] == "-include" and os.path.basename(arg).startswith("cmake_pch"):
                kept.pop()
            elif kept and kept[-1] == "-x":
                kept.pop()
            elif arg != "-Winvalid-pch":
                kept.append(arg)
        args = kept
        for define in group.get("defines", []):
            args.append("-D" + define["define"])
        for include in group.get("includes", []):
            args += ["-isystem" if include.get("isSystem") else "-I", include["path"]]
        headers = group.get("precompileHeaders", [])
        if headers:
            # The precompiled headers, as the file CMake forces into every source of the group:
            # one include a line, each line remembered with the list that names it.
            lines = [f"#include {h['header']}" if h["header"].startswith("<")
                     else f'#include "{h["header"]}"' for h in headers]
            pch = os.path.join(self.own, "pch", f"{target.name}-{index}.hxx")
            os.makedirs(os.path.dirname(pch), exist_ok=True)
            text = "\n".join(lines) + "\n"
            if read_text(pch) != text:
                with open(pch, "w") as f:
                    f.write(text)
            self.pch_lines[pch] = [where(target.graph, h.get("backtrace"), target.declared)
                                   for h in headers]
            args += ["-include", pch]
        args += ["-idirafter", stubs, "-w", "-E"]
        return args

    def form_header(self, form):
        """The header uic makes of `form`, where the preprocessor finds ui_<name>.h, or None
        when no uic is at hand."""
        uic = shutil.which("uic")
        if not uic:
            return None
        name = os.path.basename(form)[:-3]
        header = os.path.join(self.own, "stubs", f"ui_{name}.h")
        source = os.path.join(self.root, form)
        if not os.path.exists(header) or os.path.getmtime(header) < os.path.getmtime(source):
            done = subprocess.run([uic, source, "-o", header], capture_output=True, text=True)
            if done.returncode != 0:
                self.errors.append(f"{form}:1: uic cannot read it: {done.stderr.strip()}")
                return None
        self.form_of[header] = form
        return header

    def preprocess(self, unit, cache):
        """The includes of one unit: [includer, line, included] for each file of ours that it
        includes, from the cache while nothing it read has changed."""
        target, path, command = unit
        if command is None:
            return None, []
        full = path if os.path.isabs(path) else os.path.join(self.root, path)
        key = hashlib.sha1("\0".join([target.name, path] + command).encode()).hexdigest()
        kept = cache.get(key)
        if kept and all(mtime(f) == t for f, t in kept["stamps"].items()):
            return key, kept
        stubs = command[command.index("-idirafter") + 1]
        tried = set()
        for _ in range(64):
            done = subprocess.run(command + [full], capture_output=True, cwd=self.build)
            if done.returncode == 0:
                break
            stderr = done.stderr.decode(errors="replace")
            m = MISSING.search(stderr)
            stub = os.path.normpath(os.path.join(stubs, m.group(1))) if m else None
            if not stub or not stub.startswith(stubs + os.sep) or stub in tried:
                error = next((line for line in stderr.splitlines() if "error" in line), stderr)
                return key, {"stamps": {}, "events": [], "error": error.strip()}
            # A header of the build (a generated one) or of a library not at hand: empty here
            # (another source may have made it empty already).
            tried.add(stub)
            os.makedirs(os.path.dirname(stub), exist_ok=True)
            open(stub, "a").close()
        events, read = [], {full}
        stack = []  # [file, line of the next output line, offset after its marker]
        out = done.stdout
        for m in LINE_MARKER.finditer(out):
            number = int(m.group(1))
            name = m.group(2).decode(errors="replace")
            flags = m.group(3).split()
            file = os.path.normpath(os.path.join(self.build, name)) if not name.startswith("<") \
                else name
            if b"1" in flags:
                includer = stack[-1] if stack else None
                line = includer[1] + out.count(b"\n", includer[2], m.start()) if includer else 0
                if self.relative(file) is not None:
                    events.append([includer[0] if includer else "", line, self.relative(file)])
                if self.relative(file) is not None or file.startswith(self.own + os.sep):
                    read.add(file)
                stack.append([file, number, m.end() + 1])
            elif b"2" in flags:
                while stack and stack[-1][0] != file:
                    stack.pop()
                if stack:
                    stack[-1][1:] = [number, m.end() + 1]
                else:
                    stack.append([file, number, m.end() + 1])
            else:
                if stack:
                    stack[-1] = [file, number, m.end() + 1]
                else:
                    stack.append([file, number, m.end() + 1])
        # What the result rests on: every file of ours it read, the folders they lie in and those
        # of the include path (a header added there may take an include's place).
        folders = {os.path.dirname(f) for f in read}
        for i, arg in enumerate(command[:-1]):
            if arg in ("-I", "-isystem", "-iquote"):
                folders.add(command[i + 1])
        if full in self.form_of:
            read.add(os.path.join(self.root, self.form_of[full]))
        stamps = {f: mtime(f) for f in read | folders}
        return key, {"stamps": stamps, "events": events, "error": None}

    def includes(self):
        """Runs the preprocessor over every unit, on every core; returns [(target, unit, events)]
        of each."""
        self.pch_lines, self.form_of = {}, {}
        cache_file = os.path.join(self.own, "includes.json")
        try:
            cache = json.loads(read_text(cache_file) or "{}")
        except ValueError:
            cache = {}
        units = self.units()
        results, fresh = [], {}
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 4) as pool:
            for unit, (key, found) in zip(units, pool.map(lambda u: self.preprocess(u, cache),
                                                          units)):
                if key is None:
                    continue
                if not found["error"]:
                    fresh[key] = found
                else:
                    path = self.form_of.get(unit[1], unit[1])
                    self.errors.append(f"{path}:1: the preprocessor fails on it ({unit[0].name}): "
                                       f"{found['error']}")
                results.append((unit[0], unit[1], found["events"]))
        if fresh != cache:
            with open(cache_file + ".new", "w") as f:
                json.dump(fresh, f)
            os.replace(cache_file + ".new", cache_file)
        return results

    def place(self, includer, line, included):
        """(where to name, the folder that includes) of one include."""
        if includer in self.pch_lines:
            return self.pch_lines[includer][line - 1], None
        if includer in self.form_of:
            form = self.form_of[includer]
            return f"{form}:{self.form_line(form, included)}", top_folder(form)
        rel = self.relative(includer) if includer and not includer.startswith("<") else None
        if rel is None:
            return None, None
        return f"{rel}:{line}", top_folder(rel)

    def form_line(self, form, header):
        """The line of `form` that names `header` (a custom widget's), or 1."""
        text = read_text(os.path.join(self.root, form)) or ""
        for number, line in enumerate(text.splitlines(), 1):
            if header in line or os.path.basename(header) in line:
                return number
        return 1

    # -- The rules.

    def check_includes(self, results):
        rank = folder_rank()
        for target, unit, events in results:
            linked = self.linked(target.name)
            for includer, line, included in events:
                at, folder = self.place(includer, line, included)
                if at is None:
                    continue
                # Whose include it is: a file of the target's own, a helper of no target, or the
                # target's precompiled header; a header of another target answers for its own.
                rel = self.relative(includer)
                own = rel is None or rel in target.files or rel not in self.owners
                if folder is None:
                    folder = target.folder
                other = top_folder(included)
                if folder in rank and other != folder and included not in ALLOWED_UPWARD:
                    if other not in rank:
                        self.errors.append(f"{at}: {folder}/ includes {included}, whose folder "
                                           f"{other}/ is no layer below it")
                    elif rank[other] > rank[folder]:
                        self.errors.append(f"{at}: {folder}/ includes {included} of {other}/, "
                                           "which lies above it")
                owners = self.owners.get(included)
                if own and owners is not None and not owners & linked:
                    names = ", ".join(sorted(owners))
                    self.errors.append(f"{at}: {target.name} includes {included} of {names}, "
                                       "which it does not link")

    def check_links(self):
        rank = folder_rank()
        for target in sorted(self.targets.values(), key=lambda t: t.name):
            if target.folder not in rank:
                continue
            # An INTERFACE library of the root's lists (cmake/ too) between two is no layer: its
            # links are those of the target that links it.
            todo, seen = [(d, h, None) for d, h in target.links.items()], set()
            while todo:
                dep, how, through = todo.pop()
                if dep in seen or dep == target.name:
                    continue
                seen.add(dep)
                other = self.targets[dep]
                if other.folder == "" and other.type == "INTERFACE_LIBRARY":
                    todo += [(d, h, through or dep) for d, h in other.links.items()]
                    continue
                at = self.link_place(target, dep, how, through)
                self.judge_link(target, other, at, rank, how, through)

    def link_place(self, target, dep, how, through):
        """Where `target` links `dep`: the model's backtrace of the dependency, that of the link
        line of a program that takes the library's file from it, or the target's declaration."""
        index = target.backtraces.get(dep, target.backtraces.get(through))
        if index is not None:
            return where(target.graph, index, target.declared)
        if how == "file":
            artifact = next(p for p, n in self.artifacts.items() if n == dep)
            for program in self.targets.values():
                for fragment in program.data.get("link", {}).get("commandFragments", []):
                    text = fragment["fragment"].strip().strip('"')
                    if os.path.normpath(os.path.join(self.build, text)) == artifact and \
                            "backtrace" in fragment:
                        at = where(program.graph, fragment["backtrace"], program.declared)
                        if top_folder(at) == target.folder:
                            return at
        return f"{target.declared[0]}:{target.declared[1]}"

    def judge_link(self, target, other, at, rank, how, through):
        what = {"file": " (its library file)", "objects": " (its objects)"}.get(how, "")
        if through:
            what += f" through {through}"
        if other.folder == target.folder:
            if other.declared > target.declared and target.folder:
                self.errors.append(f"{at}: {target.name} links {other.name}, which is declared "
                                   f"after it in {target.folder}/ (the higher target of the "
                                   "folder)")
        elif other.folder in ("tests", "bench"):
            self.errors.append(f"{at}: {target.name} of {target.folder}/ links {other.name} of "
                               f"{other.folder}/{what}, which is no library")
        elif other.folder in rank and rank[other.folder] > rank[target.folder]:
            self.errors.append(f"{at}: {target.name} of {target.folder}/ links {other.name} of "
                               f"{other.folder}/{what}, which lies above it")

    def check_owners(self):
        for folder in folder_rank():
            for dirpath, _, files in os.walk(os.path.join(self.root, folder)):
                for name in sorted(files):
                    rel = self.relative(os.path.join(dirpath, name))
                    if rel and rel.endswith(".h") and rel not in self.owners:
                        self.errors.append(f"{rel}:1: belongs to no target (list it among the "
                                           "sources of the target it is part of)")

    def check_lists(self):
        for folder in list(folder_rank()) + TOP_FOLDERS:
            for dirpath, _, files in os.walk(os.path.join(self.root, folder)):
                rel = os.path.relpath(dirpath, self.root).replace(os.sep, "/")
                if "CMakeLists.txt" in files and rel not in self.directories:
                    self.errors.append(f"{rel}/CMakeLists.txt:1: is added by no add_subdirectory() "
                                       "of the lists read from the root, so CMake never reads it "
                                       "(add it with add_subdirectory() from the list above it, "
                                       "or remove it)")

    def check_area_list(self):
        """QUORVEX_AREAS, as the root list left it, lists the folders of LAYERS in their order."""
        areas = read_text(os.path.join(self.own, "areas.txt"))
        if areas in (None, "-"):
            self.errors.append("CMakeLists.txt:1: sets no QUORVEX_AREAS")
            return
        areas, order = [a for a in areas.split(";") if a], list(folder_rank())
        if areas == order:
            return
        wrong = next((i for i, (a, b) in enumerate(zip(areas, order)) if a != b),
                     min(len(areas), len(order)))
        self.errors.append(f"CMakeLists.txt:{self.area_line(areas, wrong)}: QUORVEX_AREAS lists "
                           f"{' '.join(areas)}, not the folders of tools/check_layers.py in their "
                           "order")

    def area_line(self, areas, wrong):
        """The line of the root list where the first folder out of its place is written, or 1."""
        text = read_text(os.path.join(self.root, "CMakeLists.txt")) or ""
        start = text.find("QUORVEX_AREAS")
        if start < 0:
            return 1
        for m in re.finditer(r"[\w.-]+", text[start + len("QUORVEX_AREAS"):]):
            if wrong < len(areas) and m.group(0) == areas[wrong]:
                return text.count("\n", 0, start + len("QUORVEX_AREAS") + m.start()) + 1
        return text.count("\n", 0, start) + 1

    def run(self):
        if self.configure() and self.load():
            self.check_area_list()
            self.check_lists()
            self.check_owners()
            self.check_links()
            self.check_includes(self.includes())
        return self.errors


def read_text(path):
    """The text of a file, or None when there is none."""
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return None


def mtime(path):
    try:
        return os.stat(path).st_mtime_ns
    except OSError:
        return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    errors = sorted(set(Check(root).run()))
    for error in errors:
        print(error, file=sys.stderr)
    if errors:
        print(f"{len(errors)} layering faults (order of folders: tools/check_layers.py)",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

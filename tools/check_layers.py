#!/usr/bin/env python3
"""Fails, naming file and line, when the tree breaks its layering.

Three rules, read from the sources and the CMake files alone (no build folder needed):
  1. A folder includes headers of its own and of the folders below it in LAYERS, never of one
     above it (or of a folder missing from LAYERS).
  2. A target includes only headers of its own, of the targets it links (directly or through
     them), or of no target at all (the shared test and benchmark helpers). A header of a library
     folder belongs to a target: listed among its sources, or beside a source of the same name.
  3. A target of a library folder links no target of a folder above it, nor of tests/ or bench/;
     of the targets of one folder, a target links only those declared before it (the lower
     target of a folder first). Together these leave no cycle of links.
Both forms of include count, "folder/file.h" and <folder/file.h> (every target sees the root);
an angle-bracket include that names no file of the tree is a system or library header. A
Designer form's custom widget header (<header> in a .ui file) counts as an include of its target.
The links are the deps given to our CMake helpers (cmake/QuorvexTargets.cmake) and those of
target_link_libraries and link_libraries, with the variables that set() and list(APPEND ...) give
them. The lists are read as CMake reads them, from the root's: an include() in the scope of its
includer (a module from CMAKE_MODULE_PATH, so cmake/ too), an add_subdirectory() there and then,
in a copy of its caller's variables and link_libraries(), a foreach() once per item, every branch
of an if(). An include inside a comment or an `#if 0` counts for nothing.

What the check cannot read for sure it refuses, naming file and line, instead of guessing: a
generator expression or a variable it does not know in a link list or an add_subdirectory(), an
include path of a folder of the tree other than the root, tests/ and bench/ (include
"folder/file.h" from the root), links or include paths set as target properties by hand, a call
of a function of the lists' own (other than the helpers) whose body links, declares targets or
sets its caller's variables, a list of our folders that no add_subdirectory() reaches, and an
include through a macro.

Run from anywhere; exit status 1 and one line per fault, naming the file and line, when the tree
breaks a rule.
"""

import os
import re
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

SOURCE_EXTENSIONS = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>|(\S.*))')
CONDITION = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif|else|endif)\b\s*(.*)")
UI_HEADER = re.compile(r"<header>([^<]+)</header>")
XML_COMMENT = re.compile(r"<!--.*?-->", re.S)
# Comments, and the strings and character literals in which a comment's marks are text.
LEXEMES = re.compile(r'//[^\n]*|/\*.*?(?:\*/|$)|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)

# The helpers of cmake/QuorvexTargets.cmake and bench/CMakeLists.txt that declare a target.
TARGET_COMMANDS = ("quorvex_add_library", "quorvex_add_bench", "quorvex_add_bench_if_built",
                   "quorvex_add_test", "add_library", "add_executable")
# Variables of CMake itself that a link list may name: they hold system libraries, none of ours.
CMAKE_LINK_VARIABLES = {"CMAKE_DL_LIBS", "CMAKE_THREAD_LIBS_INIT"}
# The key of a list's scope under which link_libraries() keeps what it gives later targets.
DIRECTORY_LINKS = "\0link_libraries"
# The key of a list's scope under which the scope of the list that added its folder is kept, for
# set(... PARENT_SCOPE).
PARENT = "\0parent"
# The pieces of a CMake list. The alternatives are tried in this order at each place, so a `#`
# inside a quoted or bracket argument is text, and a bracket comment runs to its closing brackets.
CMAKE_TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<bracket_comment>\#\[(?P<comment_eq>=*)\[.*?\](?P=comment_eq)\])
  | (?P<comment>\#[^\n]*)
  | (?P<bracket>\[(?P<bracket_eq>=*)\[(?P<bracket_text>.*?)\](?P=bracket_eq)\])
  | (?P<quoted>"(?:\\.|[^"\\])*")
  | (?P<paren>[()])
  | (?P<word>(?:[^\s()\#"\\]|\\.)+)
  | (?P<other>.)
""", re.S | re.X)
# What a function's body may do that the check would have to read where it is called.
ACTING_COMMANDS = {"target_link_libraries", "link_libraries", "target_sources",
                   "target_include_directories", "include_directories", "add_subdirectory",
                   "include", "cmake_language", "variable_watch"}
# The commands that write a variable: in a macro, which runs in its caller's scope, any of them
# may change a link list the check reads after the call.
VARIABLE_WRITERS = re.compile(r"set|unset|list|string|math|file|cmake_path|cmake_parse_arguments|"
                              r"separate_arguments|get_\w+|find_\w+|foreach|option")
COMMAND_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
QUOTED_ESCAPE = re.compile(r"\\(.)", re.S)


def folder_rank():
    rank = {}
    for _, folders in LAYERS:
        for folder in folders:
            rank[folder] = len(rank)
    return rank


class Target:
    def __init__(self, name, folder, order):
        self.name = name
        self.folder = folder
        self.order = order  # of declaration, over the whole tree
        self.files = set()  # paths relative to the root
        self.deps = set()
        self.links = []  # (dep, CMake file, line) of each dep as written
        self.implicit = []  # the support library a test links without naming it


def tokenize(text):
    """The commands of a CMake file as (name, [arguments], [line of each argument]), read as CMake
    reads them: a `#` starts a comment only outside a quoted or bracket argument, a bracket
    comment `#[[ ... ]]` (or `#[=[ ... ]=]`) ends where its brackets close, a quoted argument may
    hold escaped quotes and span lines; parentheses nested in the arguments are no arguments."""
    commands, line = [], 1
    name, depth, args, lines = None, 0, [], []
    pending = None  # a word that may name a command, until its "(" comes
    for m in CMAKE_TOKEN.finditer(text):
        kind, token = m.lastgroup, m.group(0)
        at = line
        if "\n" in token:
            line += token.count("\n")
        if kind in ("space", "bracket_comment", "comment"):
            continue
        if name is None:
            if kind == "paren" and token == "(" and pending:
                name, depth, args, lines, pending = pending, 1, [], [], None
            else:
                pending = token if kind == "word" and COMMAND_NAME.fullmatch(token) else None
            continue
        if kind == "paren":
            depth += 1 if token == "(" else -1
            if not depth:
                commands.append((name, args, lines))
                name = None
            continue
        if kind == "quoted":
            token = QUOTED_ESCAPE.sub(lambda e: "" if e.group(1) == "\n" else e.group(1),
                                      token[1:-1])
        elif kind == "bracket":
            token = m.group("bracket_text")
        args.append(token)
        lines.append(at)
    return commands


def block_end(commands, start, end):
    """The index of the command that closes the block opened at commands[start] (function,
    macro or foreach), or `end` when none does."""
    opening = commands[start][0].lower()
    depth = 0
    for i in range(start, end):
        word = commands[i][0].lower()
        depth += (word == opening) - (word == "end" + opening)
        if not depth:
            return i
    return end


def sets_link_property(name, args):
    return name in ("set_property", "set_target_properties") and any(
        "LINK_LIBRARIES" in a or "INCLUDE_DIRECTORIES" in a for a in args)


def expand(arg, variables, unknown=None):
    """The arguments that `arg` stands for; the names of the variables it uses that are not set
    are added to `unknown`."""
    def one(match):
        if match.group(1) not in variables and unknown is not None:
            unknown.add(match.group(1))
        value = variables.get(match.group(1), "")
        return value if isinstance(value, str) else ";".join(value)

    previous = None
    while previous != arg:
        previous, arg = arg, re.sub(r"\$\{([A-Za-z_0-9]+)\}", one, arg)
    return [a for a in arg.split(";") if a]


def code_lines(text):
    """The lines of a C++ file as the compiler reads them for its includes: comments blanked
    (strings and character literals kept whole), and the lines of a branch that `#if 0` (or the
    `#else` of an `#if 1`) leaves out blanked; every line keeps its number."""
    def blank(match):
        token = match.group(0)
        return token if token[0] in "\"'" else re.sub(r"[^\n]", " ", token)

    lines = LEXEMES.sub(blank, text).split("\n")
    # Each open #if as [whether the lines around it are read, whether a branch of it is read
    # for sure]; a condition other than 0 or 1 may hold either way, so all its branches are read.
    stack, live = [], True
    for number, line in enumerate(lines):
        m = CONDITION.match(line)
        if not m:
            if not live:
                lines[number] = ""
            continue
        word = m.group(1)
        value = {"0": False, "1": True}.get(m.group(2).strip()) if word in ("if", "elif") else None
        if word in ("if", "ifdef", "ifndef"):
            stack.append([live, value is True])
            live = live and value is not False
        elif stack and word == "elif":
            outer, taken = stack[-1]
            live = outer and not taken and value is not False
            stack[-1][1] = taken or value is True
        elif stack and word == "else":
            outer, taken = stack[-1]
            live = outer and not taken
        elif stack and word == "endif":
            live = stack.pop()[0]
    return lines


def normal(root, path):
    path = os.path.normpath(path)
    return os.path.relpath(path, root) if os.path.isabs(path) else path


class Tree:
    def __init__(self, root):
        self.root = root
        self.targets = {}
        self.errors = []
        self.functions = {}  # name: (function or macro, the commands of its body)
        self.read_lists = set()  # every list read
        self.reading = []  # the lists being read, the outermost first

    def read_cmake(self, path, folder, scope):
        """Reads the CMake list `path` (relative to the root) of `folder` in `scope`, the variables
        of its directory, which it changes as CMake would: an include() shares its includer's."""
        if path in self.reading:
            self.errors.append(f"{path}:1: is read again while it is being read (CMake would not "
                               "end)")
            return
        try:
            with open(os.path.join(self.root, path)) as f:
                commands = tokenize(f.read())
        except OSError as e:
            self.errors.append(f"{path}:1: cannot be read: {e.strerror}")
            return
        self.read_lists.add(path)
        self.reading.append(path)
        outer = scope.get("CMAKE_CURRENT_LIST_DIR")
        scope["CMAKE_CURRENT_LIST_DIR"] = os.path.join(self.root, os.path.dirname(path))
        self.run(commands, 0, len(commands), path, folder, scope)
        if outer is None:
            scope.pop("CMAKE_CURRENT_LIST_DIR", None)
        else:
            scope["CMAKE_CURRENT_LIST_DIR"] = outer
        self.reading.pop()

    def run(self, commands, start, end, path, folder, scope):
        """Reads commands[start:end]: every branch of an if(), the body of a foreach() once for
        each of its items; a function() or macro() is kept, to be judged where it is called."""
        i = start
        while i < end:
            name, raw, raw_lines = commands[i]
            name = name.lower()
            if name in ("function", "macro", "foreach"):
                close = block_end(commands, i, end)
                if name != "foreach":
                    if raw:
                        self.functions[raw[0].lower()] = (name, commands[i + 1:close])
                else:
                    self.read_foreach(raw, commands, i + 1, close, path, folder, scope)
                i = close + 1
                continue
            self.read_command(name, raw, raw_lines, path, folder, scope)
            i += 1

    def read_foreach(self, raw, commands, start, end, path, folder, scope):
        """foreach(var a b ...) and foreach(var IN LISTS ... ITEMS ...) read their body once for
        each item; a loop whose items the check does not know reads it once with `var` unknown, so
        that a link list or a folder named through it is refused."""
        if not raw:
            return
        variable, rest, unknown = raw[0], raw[1:], set()
        items = []
        if rest[:1] == ["IN"]:
            section = None
            for a in rest[1:]:
                if a in ("LISTS", "ITEMS"):
                    section = a
                elif section == "LISTS" and a in scope:
                    items += expand("${" + a + "}", scope)
                elif section == "ITEMS":
                    items += expand(a, scope, unknown)
                else:  # ZIP_LISTS, or a list the check does not know
                    items = None
                    break
        elif rest[:1] == ["RANGE"]:
            items = None
        else:
            for a in rest:
                items += expand(a, scope, unknown)
        if unknown:
            items = None
        before = scope.get(variable)
        for item in [None] if items is None else items:
            if item is None:
                scope.pop(variable, None)
            else:
                scope[variable] = item
            self.run(commands, start, end, path, folder, scope)
        if before is None:
            scope.pop(variable, None)
        else:
            scope[variable] = before

    def read_command(self, name, raw, raw_lines, path, folder, scope):
        list_dir = os.path.dirname(path)
        args, lines, unknown = [], [], set()
        section = "SOURCES"
        for a, line in zip(raw, raw_lines):
            section = a if a in ("SOURCES", "PUBLIC_DEPS", "PRIVATE_DEPS", "LIBS", "ENV",
                                 "TIMEOUT") else section
            # Only a link list's variables must be known: the others name no target.
            links = name not in TARGET_COMMANDS or section in ("PUBLIC_DEPS", "PRIVATE_DEPS",
                                                               "LIBS")
            for x in expand(a, scope, unknown if links else None):
                args.append(x)
                lines.append(line)
        where = f"{path}:{raw_lines[0] if raw_lines else 1}"
        if name in TARGET_COMMANDS or name in ("target_link_libraries", "link_libraries"):
            for variable in sorted(unknown - CMAKE_LINK_VARIABLES):
                self.errors.append(f"{where}: {name}() uses ${{{variable}}}, which the layer "
                                   "check does not know (set it with set() or list(APPEND))")
        if name == "add_subdirectory":
            for variable in sorted(unknown):
                self.errors.append(f"{where}: add_subdirectory() uses ${{{variable}}}, which the "
                                   "layer check does not know (name the folder, or set the "
                                   "variable with set() or list(APPEND))")
            if unknown:
                return
        if name in self.functions and name not in TARGET_COMMANDS:
            kind = self.functions[name][0]
            if self.acts(name, set()):
                self.errors.append(f"{where}: {name}() is a {kind} of the tree's lists that links, "
                                   "declares targets or sets its caller's variables, which the "
                                   "layer check does not read (declare targets and links with the "
                                   "helpers of cmake/QuorvexTargets.cmake or target_link_libraries"
                                   "() in the folder's list)")
        elif not args:
            return
        elif name == "set":
            values = [a for a in args[1:] if a != "PARENT_SCOPE"]
            if "CACHE" in values:
                values = values[:values.index("CACHE")]
            into = scope.get(PARENT) if "PARENT_SCOPE" in args[1:] else scope
            if into is not None:
                into[args[0]] = ";".join(values)
        elif name == "unset":
            into = scope.get(PARENT) if "PARENT_SCOPE" in args[1:] else scope
            if into is not None:
                into.pop(args[0], None)
        elif name == "list":
            self.read_list(args, scope)
        elif name == "include":
            self.read_include(args, folder, scope, where)
        elif name == "add_subdirectory":
            self.read_subdirectory(args[0], scope, where)
        elif name in TARGET_COMMANDS:
            self.add_target(name, args, lines, folder, list_dir, path, scope)
        elif name == "target_link_libraries" and args[0] in self.targets:
            target = self.targets[args[0]]
            for a, line in zip(args[1:], lines[1:]):
                if a not in ("PUBLIC", "PRIVATE", "INTERFACE"):
                    self.add_link(target, a, path, line)
        elif name == "link_libraries":
            links = scope.setdefault(DIRECTORY_LINKS, [])
            links.extend((a, path, line) for a, line in zip(args, lines))
        elif name == "target_sources" and args[0] in self.targets:
            for a in args[1:]:
                if a not in ("PUBLIC", "PRIVATE", "INTERFACE"):
                    self.targets[args[0]].files.add(normal(self.root, os.path.join(list_dir, a)))
        elif name in ("target_include_directories", "include_directories"):
            first = 1 if name == "target_include_directories" else 0  # after the target
            for a, line in zip(args[first:], lines[first:]):
                self.check_include_path(a, list_dir, f"{path}:{line}", name)
        elif sets_link_property(name, args):
            self.errors.append(f"{where}: links and include paths set as properties are not "
                               "read by the layer check (use target_link_libraries)")

    def acts(self, name, seen):
        """Whether a call of the function or macro `name` of the lists may link, declare a target,
        add a folder or list, or change variables of its caller: what the check would have to read
        in its body. A function that only sets options of the targets it is given does none."""
        seen.add(name)
        kind, body = self.functions[name]
        for command, args, _ in body:
            command = command.lower()
            if (command in ACTING_COMMANDS or command in TARGET_COMMANDS
                    or sets_link_property(command, args)
                    or (command in ("set", "unset", "return")
                        and ("PARENT_SCOPE" in args or "PROPAGATE" in args))
                    or (kind == "macro" and VARIABLE_WRITERS.fullmatch(command))
                    or (command in self.functions and command not in seen
                        and self.acts(command, seen))):
                return True
        return False

    def read_subdirectory(self, source, scope, where):
        """add_subdirectory(): the folder's list is read there and then, starting from the
        variables and link_libraries() of the list that adds it, as CMake reads it."""
        full = os.path.normpath(source if os.path.isabs(source) else
                                os.path.join(scope["CMAKE_CURRENT_SOURCE_DIR"], source))
        folder = normal(self.root, full)
        if folder.startswith(".."):
            return
        path = os.path.normpath(os.path.join(folder, "CMakeLists.txt"))
        if not os.path.isfile(os.path.join(self.root, path)):
            self.errors.append(f"{where}: add_subdirectory({source}) names no folder with a "
                               "CMakeLists.txt")
            return
        child = dict(scope)
        child[DIRECTORY_LINKS] = list(scope.get(DIRECTORY_LINKS, []))
        child[PARENT] = scope
        child["CMAKE_CURRENT_SOURCE_DIR"] = full
        child["CMAKE_CURRENT_BINARY_DIR"] = full
        self.read_cmake(path, "" if folder == "." else folder.split(os.sep)[0], child)

    def read_list(self, args, scope):
        """list(): the operations that put names in a variable or take them out are read; after
        any other that writes a variable, the variable is one the check does not know."""
        if len(args) < 2:
            return
        operation, variable = args[0], args[1]
        values = [v for v in scope.get(variable, "").split(";") if v]
        if operation == "APPEND":
            values += args[2:]
        elif operation == "PREPEND":
            values = args[2:] + values
        elif operation == "INSERT" and len(args) > 2:
            index = int(args[2]) if re.fullmatch(r"-?\d+", args[2]) else len(values)
            values[index:index] = args[3:]
        elif operation == "REMOVE_ITEM":
            values = [v for v in values if v not in args[2:]]
        elif operation in ("TRANSFORM", "REMOVE_AT", "REMOVE_DUPLICATES", "FILTER", "POP_BACK",
                           "POP_FRONT", "SORT", "REVERSE", "GET", "SUBLIST", "JOIN"):
            # What these leave is a part of what the variables held, or names made of them.
            scope.pop(variable, None)
            for name in args[2:]:
                scope.pop(name, None)
            return
        else:
            return
        scope[variable] = ";".join(values)

    def read_include(self, args, folder, scope, where):
        """include() of a file (a name with a folder or an extension), read from the folder of
        the list being read, as CMake reads it; a module of CMake's path is none of ours."""
        file = args[0]
        if "/" not in file and "." not in file:
            # A module: the first <name>.cmake of CMAKE_MODULE_PATH, else one of CMake's own.
            found = [os.path.join(scope["CMAKE_CURRENT_SOURCE_DIR"], d, file + ".cmake")
                     for d in expand("${CMAKE_MODULE_PATH}", scope)]
            found = [f for f in found if os.path.isfile(f)]
            if not found:
                return
            file = found[0]
        full = file if os.path.isabs(file) else os.path.join(scope["CMAKE_CURRENT_SOURCE_DIR"],
                                                             file)
        if not os.path.exists(full):
            if "OPTIONAL" not in args[1:]:
                self.errors.append(f"{where}: include({file}) names no file")
            return
        included = normal(self.root, full)
        if included.startswith(".."):
            return
        self.read_cmake(included, folder, scope)

    def check_include_path(self, arg, list_dir, where, command):
        """An include path that is a folder of the tree other than the root, tests/ or bench/ is
        refused: the includes found through it would be guesswork."""
        if arg in ("PUBLIC", "PRIVATE", "INTERFACE", "SYSTEM", "BEFORE", "AFTER"):
            return
        if "$<" in arg:
            self.errors.append(f"{where}: generator expressions in include paths are not read by "
                               "the layer check")
            return
        path = normal(self.root, os.path.join(self.root, list_dir, arg))
        if path.startswith("..") or path in (".", "tests", "bench"):
            return
        if os.path.isdir(os.path.join(self.root, path)):
            self.errors.append(f"{where}: {command}() adds {path}/ to the include path, which the "
                               "layer check does not read (include \"folder/file.h\" from the root)")

    def add_link(self, target, dep, path, line):
        if "$<" in dep:
            self.errors.append(f"{path}:{line}: generator expressions in link lists are not read "
                               f"by the layer check ({target.name} links {dep})")
            return
        target.deps.add(dep)
        target.links.append((dep, path, line))

    def add_target(self, command, args, lines, folder, list_dir, path, scope):
        target = self.targets.setdefault(args[0], Target(args[0], folder, len(self.targets)))
        section = "SOURCES"
        for a, line in zip(args[1:], lines[1:]):
            if a in ("SOURCES", "PUBLIC_DEPS", "PRIVATE_DEPS", "LIBS", "ENV", "TIMEOUT"):
                section = a
            elif a in ("GL", "QT"):
                if command == "quorvex_add_test":
                    target.implicit = ["quorvex_test_main_qt"]
            elif a in ("STATIC", "INTERFACE", "SHARED", "OBJECT"):
                pass
            elif section == "SOURCES":
                target.files.add(normal(self.root, os.path.join(list_dir, a)))
            elif section in ("PUBLIC_DEPS", "PRIVATE_DEPS", "LIBS"):
                self.add_link(target, a, path, line)
        if command == "quorvex_add_test" and not target.implicit:
            target.implicit = ["quorvex_test_main"]
        for dep, link_path, line in scope.get(DIRECTORY_LINKS, []):
            self.add_link(target, dep, link_path, line)

    def load(self):
        """Reads the lists as CMake does, from the root's, and names every list of our folders that
        no add_subdirectory() reaches: CMake never reads it, nor does the check."""
        scope = {DIRECTORY_LINKS: []}
        for where in ("PROJECT", "CMAKE", "CMAKE_CURRENT"):
            scope[where + "_SOURCE_DIR"] = scope[where + "_BINARY_DIR"] = self.root
        self.read_cmake("CMakeLists.txt", "", scope)
        for folder in [f for _, fs in LAYERS for f in fs] + TOP_FOLDERS:
            for dirpath, _, files in os.walk(os.path.join(self.root, folder)):
                path = normal(self.root, os.path.join(dirpath, "CMakeLists.txt"))
                if "CMakeLists.txt" in files and path not in self.read_lists:
                    self.errors.append(f"{path}:1: is added by no add_subdirectory() of the lists "
                                       "read from the root, so CMake never reads it (add it with "
                                       "add_subdirectory() from the list above it, or remove it)")
        for target in self.targets.values():
            target.deps.update(target.implicit)
            for f in list(target.files):
                if f.endswith(".cpp") and os.path.exists(os.path.join(self.root, f[:-4] + ".h")):
                    target.files.add(f[:-4] + ".h")
        # A test's fixture header listed among its sources is still a helper any test may share.
        self.owners = {}
        for target in self.targets.values():
            for f in target.files:
                if not f.startswith("tests" + os.sep):
                    self.owners.setdefault(f, set()).add(target.name)

    def closure(self, name):
        seen, stack = set(), [name]
        while stack:
            t = stack.pop()
            if t in seen or t not in self.targets:
                continue
            seen.add(t)
            stack.extend(self.targets[t].deps)
        return seen

    def includes(self, path):
        """(line, header) of a file's includes that name a file of the tree."""
        full = os.path.join(self.root, path)
        if not os.path.exists(full):
            return
        with open(full, errors="replace") as f:
            text = f.read()
        if path.endswith(".ui"):
            text = XML_COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
            for m in UI_HEADER.finditer(text):
                yield text.count("\n", 0, m.start()) + 1, m.group(1), False
            return
        for number, line in enumerate(code_lines(text), 1):
            m = INCLUDE.match(line)
            if m and m.group(3):
                self.errors.append(f"{path}:{number}: includes {m.group(3).strip()}, a macro, "
                                   "which the layer check does not read (include the file by name)")
            elif m:
                yield number, m.group(1) or m.group(2), m.group(2) is not None

    def resolve(self, path, header, angled=False):
        """The included file relative to the root, or None when it is not ours. An angle-bracket
        include is looked for only where the include paths lead: the root, tests/ and bench/."""
        here = os.path.dirname(path)
        for base in (("" if angled else here), "", "tests", "bench"):
            candidate = os.path.normpath(os.path.join(base, header))
            if os.path.exists(os.path.join(self.root, candidate)) or candidate in self.owners:
                return candidate
        return None

    def check_folders(self):
        rank = folder_rank()
        for folder in rank:
            for dirpath, _, files in os.walk(os.path.join(self.root, folder)):
                for name in sorted(files):
                    path = normal(self.root, os.path.join(dirpath, name))
                    if not path.endswith(SOURCE_EXTENSIONS + (".ui",)):
                        continue
                    for line, header, angled in self.includes(path):
                        found = self.resolve(path, header, angled)
                        if not found:
                            continue
                        other = found.split(os.sep)[0]
                        if other == folder or found in ALLOWED_UPWARD:
                            continue
                        if other not in rank:
                            self.errors.append(f"{path}:{line}: {folder}/ includes {found}, "
                                               f"whose folder {other}/ is no layer below it")
                        elif rank[other] > rank[folder]:
                            self.errors.append(f"{path}:{line}: {folder}/ includes {found} of "
                                               f"{other}/, which lies above it")

    def check_area_list(self):
        """The root CMakeLists.txt adds the folders in the same order as LAYERS."""
        with open(os.path.join(self.root, "CMakeLists.txt")) as f:
            for name, args, lines in tokenize(f.read()):
                if name == "set" and args and args[0] == "QUORVEX_AREAS":
                    order = list(folder_rank())
                    if args[1:] != order:
                        # The line of the first folder out of its place, or of the list's end.
                        wrong = next((i for i, (a, b) in enumerate(zip(args[1:], order))
                                      if a != b), min(len(args) - 1, len(order)))
                        line = lines[1 + wrong] if 1 + wrong < len(lines) else lines[-1]
                        self.errors.append(f"CMakeLists.txt:{line}: QUORVEX_AREAS lists "
                                           f"{' '.join(args[1:])}, not the folders of "
                                           "tools/check_layers.py in their order")
                    return
        self.errors.append("CMakeLists.txt:1: sets no QUORVEX_AREAS")

    def check_owners(self):
        for folder in folder_rank():
            for dirpath, _, files in os.walk(os.path.join(self.root, folder)):
                for name in sorted(files):
                    path = normal(self.root, os.path.join(dirpath, name))
                    if path.endswith(".h") and path not in self.owners:
                        self.errors.append(f"{path}:1: belongs to no target (list it among the "
                                           f"sources of the target it is part of)")

    def check_links(self):
        rank = folder_rank()
        for target in sorted(self.targets.values(), key=lambda t: t.name):
            if target.folder not in rank:
                continue
            for dep, path, line in target.links:
                other = self.targets.get(dep)
                if other is None:
                    continue
                if other.folder == target.folder:
                    if other.order > target.order:
                        self.errors.append(f"{path}:{line}: {target.name} links {dep}, which is "
                                           f"declared after it in {target.folder}/ (the higher "
                                           "target of the folder)")
                elif other.folder in ("tests", "bench"):
                    self.errors.append(f"{path}:{line}: {target.name} of {target.folder}/ links "
                                       f"{dep} of {other.folder}/, which is no library")
                elif other.folder in rank and rank[other.folder] > rank[target.folder]:
                    self.errors.append(f"{path}:{line}: {target.name} of {target.folder}/ links "
                                       f"{dep} of {other.folder}/, which lies above it")

    def check_targets(self):
        for target in sorted(self.targets.values(), key=lambda t: t.name):
            linked = self.closure(target.name)
            todo = sorted(target.files)
            seen = set(todo)
            while todo:
                path = todo.pop()
                for line, header, angled in self.includes(path):
                    found = self.resolve(path, header, angled)
                    if not found:
                        continue
                    owners = self.owners.get(found)
                    if owners is None:
                        # A shared helper of the tests or benchmarks: its includes count as
                        # this target's own.
                        if found not in seen:
                            seen.add(found)
                            todo.append(found)
                        continue
                    if not owners & linked:
                        names = ", ".join(sorted(owners))
                        self.errors.append(f"{path}:{line}: {target.name} includes {found} of "
                                           f"{names}, which it does not link")


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    tree = Tree(root)
    tree.load()
    tree.check_area_list()
    tree.check_folders()
    tree.check_owners()
    tree.check_links()
    tree.check_targets()
    for error in sorted(set(tree.errors)):
        print(error, file=sys.stderr)
    if tree.errors:
        print(f"{len(set(tree.errors))} layering faults (order of folders: tools/check_layers.py)",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

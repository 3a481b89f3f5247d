#!/bin/sh
# Counts the ThreadSanitizer data-race reports of a log (a ctest run of build-tsan, or one test's
# output) whose two access stacks both have a frame of ours: a frame whose source file lies under
# the checkout (its generated sources in a build folder included), not in a system header
# (/usr/include: gRPC's, Qt's and the standard library's inline code) nor in a library without
# debugging information. Such a race is ours to mend, never to suppress (tests/tsan.supp).
#
#   tools/tsan_own_races.sh LOGFILE [ROOT]     ROOT: the checkout the log was made in (default:
#                                              the one holding this script)
#
# Prints each such report's two first frames of ours and the test it came from, then the counts:
# "reports N, ours in both stacks M". Exits 1 when M is not 0.
set -eu

log=${1:?usage: tools/tsan_own_races.sh LOGFILE [ROOT]}
root=${2:-$(cd "$(dirname "$0")/.." && pwd)}

# Our top folders: a path relative to a build folder of the checkout ("../tests/app/x.cpp", as a
# compiler cache writes it) is ours when it leads into one of them.
folders=$(cd "$root" && find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' -printf '%f ')

awk -v root="$root/" -v folders="$folders" '
BEGIN { n = split(folders, list, " "); for (i = 1; i <= n; i++) folder[list[i]] = 1 }
function ours(line,    path, parts) {
  # "    #3 function /path/file.cpp:12 (module+0x...)": the path is the field before the module.
  if (index(line, " " root) > 0) return 1
  if (!match(line, / \.\.\/[^ :]+:[0-9]+/)) return 0
  path = substr(line, RSTART + 4, RLENGTH - 4)
  split(path, parts, "/")
  return (parts[1] in folder) && parts[1] != ".."
}
function finish() {
  if (!in_report) return
  reports++
  if (own[1] != "" && own[2] != "") {
    both++
    printf "%s\n%s\n  first:    %s\n  previous: %s\n", test, test_case, own[1], own[2]
  }
  in_report = 0
}
/^[0-9]+\/[0-9]+ Test( +#[0-9]+)?: / { test = $0 }
/^\[ RUN      \]/ { test_case = $0 }
/WARNING: ThreadSanitizer: data race/ {
  finish(); in_report = 1; stack = 0; own[1] = ""; own[2] = ""; next
}
in_report && /^  (Read|Write|Atomic read|Atomic write) of size/ { stack = 1; next }
in_report && /^  Previous (read|write|atomic read|atomic write) of size/ { stack = 2; next }
in_report && /^  [A-Z]/ { stack = 0; next }
in_report && /^SUMMARY: ThreadSanitizer/ { finish(); next }
in_report && stack > 0 && /^ *#[0-9]+ / {
  if (own[stack] == "" && ours($0)) { line = $0; sub(/^ +/, "", line); own[stack] = line }
}
END {
  finish()
  printf "reports %d, ours in both stacks %d\n", reports, both
  exit both != 0
}
' "$log"

#!/usr/bin/env bash
# Fails when a tracked C++ file drifts from .clang-format; lists the files that do.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' 2>/dev/null || find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
existing=()
for f in "${files[@]}"; do
  [ -f "$f" ] && existing+=("$f")
done
if [ ${#existing[@]} -eq 0 ]; then
  exit 0
fi
# A few clang-format processes over many files each, one per core: starting one per file cost
# minutes on a loaded machine. Each drift is reported as "FILE:LINE:COL: error: ...".
report=$(printf '%s\0' "${existing[@]}" |
  xargs -0 -n 64 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 >/dev/null || true)
mapfile -t drift < <(printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ ${#drift[@]} -ne 0 ]; then
  echo "These files drift from .clang-format (run: clang-format -i FILE):" >&2
  printf '  %s\n' "${drift[@]}" >&2
  exit 1
fi
if [ -n "$report" ]; then
  # clang-format failed without a drift report (a bad .clang-format, a file it cannot read).
  printf '%s\n' "$report" >&2
  exit 1
fi

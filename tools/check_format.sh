#!/usr/bin/env bash
# Fails when a tracked C++ file drifts from .clang-format; lists the files that do.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' 2>/dev/null || find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi
drift=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    drift+=("$f")
  fi
done
if [ ${#drift[@]} -ne 0 ]; then
  echo "These files drift from .clang-format (run: clang-format -i FILE):" >&2
  printf '  %s\n' "${drift[@]}" >&2
  exit 1
fi

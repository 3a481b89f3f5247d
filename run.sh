#!/usr/bin/env bash
# Installs what is missing, builds, starts the bundled data server on the sample catalogue and opens
# the viewer on a sample recording. The server stops when the viewer exits.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install_deps.sh

build_dir=${QUORVEX_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQUORVEX_TESTS=OFF > /dev/null
cmake --build "$build_dir" -j "$(nproc)"

# The viewer's default data server is 127.0.0.1:50060 (Preferences, "common" group of trelix.ini).
port=${QUORVEX_PORT:-50060}
catalog=${QUORVEX_CATALOG:-$PWD/data_server/catalog}
passport=${1:-$catalog/standard.xml}
# The records the demo saves go to the user's data folder, never into the checkout.
notebooks=${QUORVEX_NOTEBOOKS:-${XDG_DATA_HOME:-$HOME/.local/share}/Kestrin/Quorvex/demo-notebooks}

server_log=$(mktemp)
"$build_dir/data_server/quorvex-data-server" --catalog "$catalog" --notebooks "$notebooks" --bind 127.0.0.1 --port "$port" > "$server_log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; rm -f "$server_log"' EXIT

for _ in $(seq 1 100); do
  grep -q "listening on" "$server_log" && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    cat "$server_log" >&2
    echo "The data server did not start (is port $port in use? set QUORVEX_PORT)." >&2
    exit 1
  fi
  sleep 0.1
done
cat "$server_log"

if [ -x "$build_dir/app/quorvex" ]; then
  "$build_dir/app/quorvex" --src "$passport"
else
  "$build_dir/quorvex_data_lib/quorvex-data-check" --host 127.0.0.1 --port "$port" "$passport"
fi

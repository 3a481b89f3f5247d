#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install_deps.sh
./tools/check_format.sh
./tools/check_layers.py

build_dir=${QUORVEX_TEST_BUILD_DIR:-build-test}
jobs=$(nproc)

# -O1 and line tables only: what the sanitizers need for their reports, at about two thirds of the
# compile time of -O2 -g.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_SANITIZE=ON -DQUORVEX_BENCH=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
cmake --build "$build_dir" -j "$jobs"

# One X server for the whole run: the OpenGL tests need a GLX context from Mesa under xcb,
# the others run on the offscreen platform (set per test in CMake).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 600

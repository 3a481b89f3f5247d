#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every
# test. Arguments go to ctest: ./test.sh -R data_draw_gl_test runs one test binary, ./test.sh -LE gl
# every test but the OpenGL ones.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install_deps.sh
./tools/check_format.sh
./tools/check_layers.py

build_dir=${QUORVEX_TEST_BUILD_DIR:-build-test}
jobs=$(nproc)

# Ninja for a new build folder: it schedules the whole tree at once (make waits target by target)
# and adds next to no time of its own. A folder made with another generator keeps it.
generator=()
if [ ! -f "$build_dir/CMakeCache.txt" ] && command -v ninja > /dev/null; then
  generator=(-G Ninja)
fi
# -O1 and line tables only: what the sanitizers need for their reports, at about two thirds of the
# compile time of -O2 -g (the test files themselves are built at -O0 with shared precompiled
# headers, cmake/QuorvexTargets.cmake). The benchmarks are left out: they measure only in a Release build
# (README, "Benchmarks"), and built here they cost a tenth of the build.
cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_SANITIZE=ON \
  -DQUORVEX_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
cmake --build "$build_dir" -j "$jobs"

# One X server for the whole run: the OpenGL tests need a GLX context from Mesa under xcb,
# the others run on the offscreen platform (set per test in CMake).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_tests() {
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
}
log="$build_dir/Testing/test.sh.log"
mkdir -p "$build_dir/Testing"
if run_tests "$@" 2>&1 | tee "$log"; then
  exit 0
fi
# LeakSanitizer's leak check at a process's exit stops every thread from a tracer thread of its
# own, and that tracer now and then crashes on a loaded machine ("LeakSanitizer has encountered a
# fatal error") after every case of the binary has passed. Only when each failed binary ended that
# way are those binaries run once more; any other failure fails the run.
failed="$build_dir/Testing/Temporary/LastTestsFailed.log"
[ -f "$failed" ] || exit 1
n_failed=$(grep -c . "$failed" || true)
n_tracer=$(grep -c "LeakSanitizer has encountered a fatal error" "$log" || true)
if [ "$n_failed" -gt 0 ] && [ "$n_failed" -eq "$n_tracer" ]; then
  echo "Running again the $n_failed test binaries whose leak check crashed:"
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 600 --rerun-failed
else
  exit 1
fi

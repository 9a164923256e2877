#!/usr/bin/env bash
# Checks that every source is clang-format clean, then builds and runs every test: the default build,
# then AddressSanitizer + UBSan, then ThreadSanitizer for the tests labelled "threads", then each fuzz
# target for a short bounded time on its seed corpus. ./test.sh --quick runs the format check and the
# default build's tests only.
set -euo pipefail
cd "$(dirname "$0")"
quick=0
[[ "${1:-}" == "--quick" ]] && quick=1

scripts/install-deps

run_preset() {
    local preset=$1
    echo "=== $preset build ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    echo "=== $preset tests ==="
    ctest --preset "$preset"
}

start=$(date +%s)
echo "=== format check ==="
scripts/check-format
run_preset default
if [[ $quick -eq 0 ]]; then
    # intercept_tls_get_addr=0: the leak check's walk of dynamically loaded libraries' thread-local
    # blocks trips over the GL driver's and crashes at exit when a test also ran the task worker.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
        run_preset asan
    TSAN_OPTIONS=halt_on_error=1 run_preset tsan
    echo "=== fuzz build ==="
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz
    scripts/run-fuzz build/fuzz "${FUZZ_SECONDS:-20}"
fi
echo "test.sh: all steps passed in $(( $(date +%s) - start )) s"

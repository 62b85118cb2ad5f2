#!/usr/bin/env bash
# Builds the libFuzzer harnesses under fuzz/ with clang-14 (AddressSanitizer
# and UndefinedBehaviorSanitizer) in their own build folder, then runs each
# for a fixed time from its seed corpus in tests/data/fuzz/<harness>/. Fails
# on any finding (crash, sanitizer report, leak, timeout); the input that
# found it is kept in BUILD/findings/. The seed folders are never written.
# Usage: scripts/fuzz.sh [SECONDS] [HARNESS...]   (default 30 s each, every harness)
# Env:   FUZZ_BUILD=build-fuzz  FUZZ_JOBS=<cores>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The build runs the template generator, itself built with the sanitizers.
ASAN_OPTIONS=detect_leaks=0 CC=clang-14 CXX=clang++-14 \
    cmake -S . -B "$build" -G Ninja -DCORVALIS_FUZZ=ON -DCORVALIS_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    "${launcher[@]}" >/dev/null
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j "$jobs" --target fuzzers

if [ $# -gt 0 ]; then
    harnesses=("$@")
else
    harnesses=()
    for f in fuzz/*.cpp; do
        name=${f##*/}
        name=${name%.cpp}
        [ -f "tests/data/fuzz/$name" ] || [ -d "tests/data/fuzz/$name" ] && harnesses+=("$name")
    done
fi

mkdir -p "$build/findings" "$build/logs"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
failed=()
printf '%-18s %12s %8s %8s  %s\n' harness executions cov ft result
for h in "${harnesses[@]}"; do
    corpus=$(mktemp -d)
    log="$build/logs/$h.log"
    status=ok
    # New inputs go to a scratch corpus; the seeds are read only.
    if ! "$build/fuzz/fuzz-$h" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 \
        -rss_limit_mb=2048 -artifact_prefix="$build/findings/$h-" \
        "$corpus" "tests/data/fuzz/$h" >"$log" 2>&1; then
        status=FAILED
        failed+=("$h")
    fi
    rm -rf "$corpus"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    printf '%-18s %12s %8s %8s  %s\n' "$h" "${runs:--}" "${cov:--}" "${ft:--}" "$status"
done
if [ ${#failed[@]} -gt 0 ]; then
    for h in "${failed[@]}"; do
        echo "---- $h: $build/logs/$h.log"
        grep -E 'ERROR|SUMMARY|runtime error|Test unit written|deadly|timeout' "$build/logs/$h.log" | head -20
    done
    exit 1
fi

#!/usr/bin/env bash
# Builds the instrument's tests with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# threading tests with ThreadSanitizer, and runs them. Called by test.sh after the main suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Paths below the project count as relative, so the builds share compiled objects.
export CCACHE_BASEDIR="$root"
# JUCE's core stamps its build time; the stamp may come from an earlier build of the same object.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
jobs="$(nproc)"

# The two builds run side by side with a job a core each, so the larger one takes the whole
# machine once the smaller is done (about 0.7 GB a compile); the tests that run under the
# sanitizers need no editor.
# Only the program's own sources and the tests are instrumented (see PELIMOR_SANITIZE_FRAMEWORK).
flags=(-DPELIMOR_BUILD_BENCH=OFF)
"$root/scripts/configure.sh" "$root/build-asan" -DPELIMOR_SANITIZE=address "${flags[@]}"
"$root/scripts/configure.sh" "$root/build-tsan" -DPELIMOR_SANITIZE=thread "${flags[@]}"

asan_targets=(pelimor_core_tests)
tsan_targets=(pelimor_tests_plugin)

cmake --build "$root/build-asan" -j "$jobs" --target "${asan_targets[@]}" > "$root/build-asan/build.log" 2>&1 &
asan_build=$!
cmake --build "$root/build-tsan" -j "$jobs" --target "${tsan_targets[@]}" > "$root/build-tsan/build.log" 2>&1 &
tsan_build=$!
wait "$asan_build" || { tail -50 "$root/build-asan/build.log"; exit 1; }
wait "$tsan_build" || { tail -50 "$root/build-tsan/build.log"; exit 1; }

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizers/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
(cd "$root/build-asan" && ctest --output-on-failure -j "$jobs" -L "engine|sounds|plugin")

echo "== ThreadSanitizer"
(cd "$root/build-tsan" && ctest --output-on-failure -j "$jobs" -L "plugin" -R "SoundLoading|Threads|Stress")

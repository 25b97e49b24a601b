#!/bin/bash
# Builds Zelk twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

# The sources as clang-format writes them (.clang-format).
if command -v clang-format >/dev/null; then
  echo "=== formatting ==="
  find src tests fuzz bench -type f \( -name '*.cc' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
fi

for variant in release sanitize; do
  dir=build-test-$variant
  if [[ $variant == sanitize ]]; then
    flags=(-DCMAKE_BUILD_TYPE=Debug -DZELK_SANITIZE=ON)
  else
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  fi
  echo "=== $variant build ==="
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "=== $variant tests ==="
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
done

# The installed programs, run as processes.
echo "=== installed programs ==="
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build-test-release --prefix "$prefix" >/dev/null
test -x "$prefix/bin/zelk" && test -x "$prefix/bin/zelkview" && test -f "$prefix/share/man/man1/zelk.1" &&
  test -f "$prefix/share/man/man5/zelk.ini.5" && test -f "$prefix/share/zelk/templates/HEADER.TPL"
set +e
ZELK_BIN_DIR="$prefix/bin" build-test-release/tests/scenario_tests --gtest_filter='BinaryTest.*:BinaryFaultTest.*' \
  --gtest_brief=1 | tee "$prefix/installed.log"
status=${PIPESTATUS[0]}
set -e
passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$prefix/installed.log")
failed=$( (grep '^\[  FAILED  \] [A-Za-z]' "$prefix/installed.log" || true) | sort -u | wc -l)
echo "installed: ${passed:-0} passed, ${failed} failed"
exit "$status"

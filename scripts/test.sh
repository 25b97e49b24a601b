#!/bin/bash
# Builds Zelk twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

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

#!/bin/bash
# Fuzzes every target of fuzz/ with libFuzzer, the targets side by side (one
# process each), for the given time per target, then reports per target the
# executions and the crash, leak, timeout and out-of-memory inputs found, and
# copies those into fuzz/regressions/<target>/ (where the replay tests run
# them from then on).
#
# Usage: scripts/fuzz-campaign.sh [seconds per target, default 600] [jobs]
#   jobs: how many targets run at once (default: all of them).
# Installs clang and the libFuzzer runtime when they are missing (needs root
# or sudo), builds build-fuzz with clang and ZELK_FUZZ=ON, and keeps each
# target's working corpus in build-fuzz/corpus-work/<target>, seeded from
# fuzz/corpus/<target>. A target that stops at a finding is started again
# for the time it has left (at most 20 times).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-600}
targets=(keyword_file checker segment_header templates address datafile nodelist)
jobs=${2:-${#targets[@]}}
build="$root/build-fuzz"

if ! command -v clang++ >/dev/null || ! dpkg -s libclang-rt-14-dev >/dev/null 2>&1; then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get update
  $sudo apt-get install -y clang libclang-rt-14-dev
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DZELK_FUZZ=ON -DZELK_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzz}" >/dev/null

mkdir -p "$build/campaign"
rm -rf "$build/campaign"/*

# Fuzzes one target for its time; writes its executions to campaign/<t>.execs.
fuzz_target() {
  local t=$1 work="$build/corpus-work/$1" out="$build/campaign/$1"
  mkdir -p "$work" "$out/findings"
  cp -n "$root/fuzz/corpus/$t"/* "$work"/ 2>/dev/null || true
  local dict=()
  [[ -f "$root/fuzz/dict/$t.dict" ]] && dict=("-dict=$root/fuzz/dict/$t.dict")
  local end=$((SECONDS + seconds)) execs=0 round=0
  while ((SECONDS < end && round < 20)); do
    round=$((round + 1))
    ZELK_SOURCE_DIR="$root" "$build/fuzz/${t}_fuzz" "$work" "${dict[@]}" \
      -max_total_time=$((end - SECONDS)) -print_final_stats=1 -timeout=10 \
      -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$out/findings/" \
      >"$out/round-$round.log" 2>&1 || true
    local n
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/round-$round.log" | tail -1)
    execs=$((execs + ${n:-0}))
    # libFuzzer ends early only at a finding (or when it cannot start).
    ls "$out/findings" | grep -qE '^(crash|leak|timeout|oom)-' || break
  done
  echo "$execs" >"$build/campaign/$t.execs"
}

running=0
for t in "${targets[@]}"; do
  fuzz_target "$t" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
done
wait

echo
echo "Fuzz campaign: $seconds seconds per target"
found=0
for t in "${targets[@]}"; do
  execs=$(cat "$build/campaign/$t.execs" 2>/dev/null || echo 0)
  mapfile -t files < <(ls "$build/campaign/$t/findings" 2>/dev/null | grep -E '^(crash|leak|timeout|oom)-' || true)
  printf '%-16s %12s executions  %d findings\n' "$t" "$execs" "${#files[@]}"
  if ((${#files[@]})); then
    mkdir -p "$root/fuzz/regressions/$t"
    for f in "${files[@]}"; do
      cp "$build/campaign/$t/findings/$f" "$root/fuzz/regressions/$t/$f"
      echo "    fuzz/regressions/$t/$f"
      found=$((found + 1))
    done
  fi
done
echo "Logs: $build/campaign/<target>/round-*.log"
exit $((found > 0 ? 1 : 0))

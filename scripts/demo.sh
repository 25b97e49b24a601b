#!/bin/bash
# Runs Zelk on the bundled example setup: builds it, makes a fresh working
# tree in demo/ from examples/, runs the program there and shows what it
# did.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target zelk >/dev/null

rm -rf demo
cp -r examples demo
mkdir -p demo/{inbound,netmail,files,bad,archive,templates,secure}
cd demo

echo "### zelk -N   (reads the configuration and the flag definitions, takes in nothing)"
set +e
"$root/build/src/run/zelk" -N
code=$?
set -e
echo
echo "### exit code: $code"
echo "### log file demo/zelk.log:"
cat zelk.log

#!/bin/bash
# Runs Zelk on the bundled example setup: builds it, makes a fresh working
# tree in demo/ from examples/, runs the program there and shows what it
# did.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target zelk zelkview >/dev/null

rm -rf demo
cp -r examples demo
mkdir -p demo/{inbound,netmail,files,bad,archive,templates,secure}
cd demo

zelk="$root/build/src/run/zelk"
zelkview="$root/build/src/viewer/zelkview"

echo "### zelk   (the coordinator's nightly run on the example setup)"
set +e
"$zelk"
code=$?
set -e
echo
echo "### exit code: $code (0: nothing to report, 1: updates of unknown senders, 10: new nodelist)"
echo
echo "### the log, demo/zelk.log (written in code page 437):"
iconv -f CP437 -t UTF-8 zelk.log
echo
echo "### zelkview: the history and downlink state kept in demo/ZELK.DAT"
"$zelkview" | iconv -f CP437 -t UTF-8

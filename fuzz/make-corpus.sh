#!/bin/bash
# Remakes the seed corpus fuzz/corpus/<target>/ from examples/. Each file is
# the first byte that chooses the target's mode (see the head of each
# <target>_fuzz.cc) followed by an example text. The data file seeds come
# from two runs of zelk on a copy of the example tree (updates of
# examples/week/ in its inbound), so zelk is built first when it is missing.
#
# Usage: fuzz/make-corpus.sh [path of a built zelk]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
ex="$root/examples"
out="$root/fuzz/corpus"
zelk=${1:-"$root/build-fuzzreplay/src/run/zelk"}

if [[ ! -x "$zelk" ]]; then
  cmake -S "$root" -B "$root/build-fuzzreplay" >/dev/null
  cmake --build "$root/build-fuzzreplay" --target zelk -j"$(nproc)" >/dev/null
  zelk="$root/build-fuzzreplay/src/run/zelk"
fi

rm -rf "$out"
mkdir -p "$out"/{keyword_file,checker,segment_header,templates,address,datafile,nodelist}

# seed TARGET NAME MODE-BYTE [FILE]: MODE-BYTE (an octal escape, or "" for
# none) followed by FILE (or standard input).
seed() {
  local target=$1 name=$2 mode=$3 file=${4:-/dev/stdin}
  { [[ -n $mode ]] && printf "$mode"; cat "$file"; } >"$out/$target/$name"
}

# Keyword files: lines into both tables, whole configurations and flag files.
seed keyword_file main-lines '\000' "$ex/ZELK.INI"
seed keyword_file flag-lines '\001' "$ex/flags.ctl"
seed keyword_file config-net '\002' "$ex/ZELK.INI"
seed keyword_file config-region '\002' "$ex/region/ZELK.INI"
seed keyword_file flags-file '\003' "$ex/flags.ctl"
printf 'DOWNLINK 2:2490/100 HUB100PW\n' | seed keyword_file repeated-downlink '\004\010\000'

# Updates. Direct check: type NET (3), sender bits 3-5 (0 2:2490/100,
# 1 2:2490/200, 2 2:2490/10, 4 2:24/0). Whole intake (bit 7): downlink
# index = sender % 3, name index = sender / 3.
for f in "$ex"/week/*.UPD "$ex"/nodelist/NET2490.351; do
  base=$(basename "$f")
  seed checker "check-net-$base" '\003' "$f"
  seed checker "check-region-$base" '\042' "$f"
  seed checker "check-hub-$base" '\014' "$f"
  seed segment_header "$base" '' "$f"
done
seed checker intake-0224900100 '\203' "$ex/week/mon-0224900100.UPD"
seed checker intake-HUB200-wrong '\273' "$ex/week/tue-HUB200.UPD"
seed checker intake-HUB200 '\273' "$ex/week/wed-HUB200.UPD"
seed checker intake-02249010 '\223' "$ex/week/wed-02249010.UPD"
seed checker intake-relaxed '\303' "$ex/week/tue-HUB200.UPD"
printf ';A FidoNet Nodelist for Net 2490 -- Day number 351 : 12345\n;\n;\n@PASSWORD:HUB100PW\nHub,100,X,Y,Z,-Unpublished-,300,CM\n' |
  seed segment_header full-header ''
printf ';A Zone 2 list\n' | seed segment_header other-segment ''
printf ';A OtherNet Nodelist\n' | seed segment_header other-domain ''

# Templates as files (mode 0) and line by line (mode 1); one with a value
# for DEST (macro 10) that refers to itself.
for f in "$ex"/templates/*.TPL; do
  base=$(basename "$f")
  seed templates "file-$base" '\000' "$f"
done
seed templates lines-UPD\$STD.TPL '\001' "$ex/templates/UPD\$STD.TPL"
{ cat "$ex/templates/UPD\$DEST.TPL"; printf '\000%%DEST%% an %%NODE%%'; } |
  seed templates self-reference '\024'

# Addresses.
i=0
for a in "2:2490/100" "2:2490/100.5" "1:1/0" "2:24/0" " 2: 24/ 0" "-1:65535/65536.70000" \
  "2:2490" "2490/100" "2:2490/100.5 extra" "+2:-3/+4.-5" "12345678901234567890:1/1" ":/"; do
  i=$((i + 1))
  printf '%s' "$a" | seed address "address-$i" ''
done

# Data files written by two runs of zelk on the example tree.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$ex"/. "$work"
rm -rf "$work/week"
mkdir -p "$work"/{inbound,netmail,files,bad,archive,secure}
cp "$ex/week/mon-0224900100.UPD" "$work/inbound/0224900100.UPD"
cp "$ex/week/mon-0224900300.UPD" "$work/inbound/0224900300.UPD"
(cd "$work" && "$zelk" -F >/dev/null) || true
seed datafile view-first '\000' "$work/ZELK.DAT"
cp "$ex/week/wed-HUB200.UPD" "$work/inbound/HUB200.UPD"
cp "$ex/week/wed-02249010.UPD" "$work/inbound/022490010.UPD"
(cd "$work" && "$zelk" -F -X >/dev/null) || true
seed datafile view-second '\000' "$work/ZELK.DAT"
seed datafile load-second '\001' "$work/ZELK.DAT"
seed datafile records-second '\002' "$work/ZELK.DAT"
head -c 100 "$work/ZELK.DAT" | seed datafile view-cut '\000'
head -c 100 "$work/ZELK.DAT" | seed datafile load-cut '\001'

# The merge: the line reader on lists and updates, and compiles of the
# example list with an update of the north hub (sender 0), of the whole net
# (sender 1) and with 7BIT and DUPECHECK, the split after the old list.
seed nodelist read-list-long '\003' "$ex/nodelist/NET2490.351"
seed nodelist read-list-short '\176' "$ex/nodelist/NET2490.351"
seed nodelist read-region '\101' "$ex/region/nodelist/REGION24.351"
seed nodelist read-update '\002' "$ex/week/wed-02249010.UPD"
compile_seed() {  # NAME MODE OLD COPY
  local size
  size=$(stat -c %s "$3")
  { printf "$2"; printf "\\$(printf %03o $((size % 256)))\\$(printf %03o $((size / 256)))";
    cat "$3" "$4"; } >"$out/nodelist/$1"
}
compile_seed compile-hub '\203' "$ex/nodelist/NET2490.351" "$ex/week/mon-0224900100.UPD"
compile_seed compile-net '\213' "$ex/nodelist/NET2490.351" "$ex/week/wed-02249010.UPD"
compile_seed compile-7bit-dupes '\343' "$ex/nodelist/NET2490.351" "$ex/week/wed-HUB200.UPD"
compile_seed compile-master '\200' "$ex/region/nodelist/REGION24.351" "$ex/week/mon-0224900100.UPD"

ls "$out"/* | grep -c . | xargs echo "seed files:"

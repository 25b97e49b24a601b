#!/bin/bash
# Runs Zelk through a week of a net coordinator's work on the bundled example
# setup: builds it, makes a fresh working tree in demo/ from examples/ set up
# as docs/running.md sets it up beside crashmail, drops the downlinks' sample
# updates (examples/week/) into the inbound day by day, runs zelk on each day
# (the date faked with faketime) and then crashmail's TOSS, and shows what
# happened: the answers sent, where each update went, what crashmail tossed
# into the echo area, the nodelist, the segment sent to the uplink, the
# advance posting, the statistics, the region coordinator (examples/region/)
# taking that segment in, and zelkview's picture of the data file.
#
# In German (examples/ZELK.INI) by default; with --english (or
# ZELK_DEMO_LANGUAGE=english) the net runs on examples/en/ZELK.INI and the
# English templates, and the region speaks English too.
set -euo pipefail
language=${ZELK_DEMO_LANGUAGE:-german}
for arg in "$@"; do
  case "$arg" in
    --english) language=english ;;
    --german) language=german ;;
    *) echo "usage: $0 [--english|--german]" >&2; exit 2 ;;
  esac
done
case "$language" in
  english) locale=en_US.UTF-8 ;;
  german) locale=de_DE.UTF-8 ;;
  *) echo "ZELK_DEMO_LANGUAGE: english or german, not '$language'" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target zelk zelkview >/dev/null
zelk="$root/build/src/run/zelk"
zelkview="$root/build/src/viewer/zelkview"

rm -rf demo
cp -r examples demo
rm -rf demo/week
# The directories of docs/running.md ("Beside binkd and crashmail"), the
# example's crashmail.prefs pointed at demo/ instead of /var/spool/ftn.
mkdir -p demo/{inbound,insecure,netmail,files,bad,archive,outbound,tmp/binkd}
mkdir -p demo/areas/{net2490.info,bad}
printf '\001\000' > demo/netmail/lastread
sed -i "s|/var/spool/ftn|$root/demo|g" demo/crashmail.prefs demo/binkd.cfg
mkdir -p demo/region/{inbound,netmail,files,bad,archive}
if [ "$language" = english ]; then
  cp demo/en/ZELK.INI demo/ZELK.INI
  sed -i -e 's|^TEMPLATE \( *\)\.\./templates |TEMPLATE \1../templates/en|' \
    -e 's|Vorabinfo"|Preview"|; s|Statistik"|Statistics"|' demo/region/ZELK.INI
  printf 'LANGUAGE    ENGLISH\n' >> demo/region/ZELK.INI
fi
cd demo

utf8() { iconv -f CP437 -t UTF-8; }
# A 16-bit little-endian number of a file at an offset.
word() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; }
# A NUL-terminated text field of a file (what follows the NUL is no text).
field() {
  dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null |
    { IFS= read -r -d '' text || true; printf '%s' "$text"; } | utf8
}

# Shows the stored messages written since the last call.
seen=" "
show_netmail() {
  local shown=0
  for f in $(ls netmail | grep -i '\.msg$' | sort -n); do
    case "$seen" in *" $f "*) continue ;; esac
    seen="$seen$f "
    local attr crash=""
    attr=$(word "netmail/$f" 186)
    (( attr & 2 )) && crash=" CRASH"
    (( attr & 16 )) && crash="$crash FILE-ATTACH"
    echo "  --- netmail/$f to $(field "netmail/$f" 36 36) at" \
      "$(word "netmail/$f" 176):$(word "netmail/$f" 174)/$(word "netmail/$f" 166)$crash"
    echo "      Subject: $(field "netmail/$f" 72 72)"
    tail -c +191 "netmail/$f" | tr '\r' '\n' | grep -av $'^\x01' | utf8 | sed 's/^/      | /'
    echo
    shown=1
  done
  ((shown)) || echo "      (none)"
}

# crashmail tosses what Zelk wrote into its inbound, as the cron line of
# docs/running.md has it; shows the echo messages that arrived since the
# last call.
tossed=" "
toss() {
  command -v crashmail >/dev/null || { echo "      (crashmail is not installed)"; return; }
  crashmail TOSS SETTINGS "$root/demo/crashmail.prefs" >/dev/null
  local shown=0
  for f in $(ls areas/net2490.info | grep -i '\.msg$' | sort -n); do
    case "$tossed" in *" $f "*) continue ;; esac
    tossed="$tossed$f "
    echo "  --- areas/net2490.info/$f from $(field "areas/net2490.info/$f" 0 36)" \
      "to $(field "areas/net2490.info/$f" 36 36): $(field "areas/net2490.info/$f" 72 72)"
    tail -c +191 "areas/net2490.info/$f" | tr '\r' '\n' | grep -av $'^\x01' | grep -av '^SEEN-BY' |
      utf8 | sed 's/^/      | /'
    echo
    shown=1
  done
  ((shown)) || echo "      (none)"
}

day() {  # day "YYYY-MM-DD hh:mm:ss" "what happens" [update files...]
  local when=$1 what=$2
  shift 2
  echo
  echo "################################################################"
  echo "### $when  $what"
  for u in "$@"; do
    cp "$root/examples/week/$u" "inbound/${u#*-}"
    echo "### arrives in the inbound: ${u#*-}"
  done
  echo "################################################################"
  set +e
  LC_ALL= LC_MESSAGES= LANG=$locale NO_FAKE_STAT=1 faketime "$when" "$zelk"
  local code=$?
  set -e
  echo
  echo "### exit code $code (0 nothing to report, 1 unknown senders' updates left, 10 new nodelist, 11 both)"
  echo "### where the updates are now:"
  for d in inbound archive bad files; do
    printf '      %-8s %s\n' "$d:" "$(ls "$d" | tr '\n' ' ')"
  done
  echo "### netmail written:"
  show_netmail
  echo "### crashmail tosses the packets Zelk wrote; arrived in the echo area NET2490.INFO:"
  toss
}

day "2026-12-21 09:00:00" "Monday: the north hub sends its update, a stranger too" \
  mon-0224900100.UPD mon-0224900300.UPD
day "2026-12-22 09:00:00" "Tuesday: the south hub sends an update with a wrong password" \
  tue-HUB200.UPD
day "2026-12-23 09:00:00" "Wednesday: the south hub tries again; node 10 sends a faulty update" \
  wed-HUB200.UPD wed-02249010.UPD
day "2026-12-24 18:05:00" "Thursday evening: the PRESEND time has come"
day "2026-12-25 20:35:00" "Friday evening: the AUTOSEND time has come"

echo
echo "################################################################"
echo "### 2026-12-26 10:00:00  Saturday: the region's coordinator (demo/region, REGION 2:24/0)"
echo "### takes the net's segment in: the mailer has put it into her inbound"
echo "################################################################"
cp files/NET2490.UPD region/inbound/
(
  cd region
  seen=" "
  set +e
  LC_ALL= LC_MESSAGES= LANG=$locale NO_FAKE_STAT=1 faketime "2026-12-26 10:00:00" "$zelk"
  code=$?
  set -e
  echo
  echo "### exit code $code"
  echo "### netmail written by the region:"
  show_netmail
  echo "### the region's nodelist now (region/nodelist/REGION24.351), with the net's segment merged:"
  utf8 < nodelist/REGION24.351 | tr -d '\r' | sed -n '1p;/^Zone/,/^;S$/p' | sed 's/^/      /'
)

echo
echo "### the net's nodelist now (nodelist/NET2490.351):"
utf8 < nodelist/NET2490.351 | tr -d '\r' | sed -n '1p;/^Zone/,/^;S$/p' | sed 's/^/      /'
echo
echo "### the own segment as sent to the uplink (files/NET2490.UPD, attached to netmail to 2:24/0):"
utf8 < files/NET2490.UPD | tr -d '\r' | sed 's/^/      /'
echo
echo "### the advance posting of Thursday (preview.txt; the same text went to NET2490.INFO):"
utf8 < preview.txt | sed 's/^/      /'
echo
echo "### the statistics of Friday (stats.txt; the same text went to NET2490.INFO):"
utf8 < stats.txt | sed 's/^/      /'
echo
echo "### the log, demo/zelk.log:"
utf8 < zelk.log | sed 's/^/      /'
echo
echo "### zelkview: the history and downlink state kept in demo/ZELK.DAT"
"$zelkview" | utf8

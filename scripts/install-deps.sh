#!/bin/bash
# Installs what building and testing Zelk needs on a Debian machine.
# Does nothing for packages already there; needs root for apt-get.
set -euo pipefail

packages=(cmake g++ make libgtest-dev libgmock-dev faketime crashmail binkd ifcico libbenchmark-dev zip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

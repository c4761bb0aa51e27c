#!/usr/bin/env bash
# The Debian packages that building, testing and benchmarking need, installed when missing
# (with sudo when not root). `make demo`, `make test` and .ci/run call this first.
set -euo pipefail

needed=(cmake ninja-build g++ make binutils libgtest-dev libgmock-dev libbenchmark-dev
        libpolyclipping-dev)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"

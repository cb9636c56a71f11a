#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, only what is missing.
set -euo pipefail
PKGS=(
  build-essential g++ cmake ninja-build pkg-config git ca-certificates curl openssl
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libssl-dev libcurl4-openssl-dev libpng-dev libfreetype-dev libfontconfig-dev fontconfig fonts-wqy-microhei
  nlohmann-json3-dev libasio-dev libprotobuf-dev protobuf-compiler
  libluajit-5.1-dev luajit lua-socket-dev lua-lpeg-dev lua-cjson-dev
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

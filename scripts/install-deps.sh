#!/usr/bin/env bash
# Installs what the builds and tests need on Debian 12, only what is missing.
# usage: install-deps.sh [main|all]
set -eu
what=${1:-all}
need=(cmake g++ make libboost-dev libcurl4-openssl-dev nlohmann-json3-dev libstb-dev zlib1g-dev)
if [ "$what" = all ]; then
  need+=(googletest libgtest-dev clang-14 libclang-rt-14-dev g++-mingw-w64-i686-posix libz-mingw-w64-dev wine wine32:i386
         python3-pyftpdlib openssl imagemagick python3-pil libgif-dev giflib-tools gifsicle netpbm
         help2man zip unzip pkg-config libbenchmark-dev strace
         ffmpeg python3-skimage  # the colour bench's peer and photographs
         docbook-xsl docbook-dsssl apache2-data libjs-dojo-dijit libjs-dojo-dojox)  # the last five: GIFs for tool_corpus
fi
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"

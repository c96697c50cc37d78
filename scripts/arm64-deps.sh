#!/bin/sh
# Unpacks the arm64 yaml-cpp of Debian (its -dev and runtime packages) into
# <folder>/root for the arm64 cross build. libyaml-cpp-dev has no
# Multi-Arch field, so its arm64 form cannot be installed beside the amd64
# one that the other builds use; the runtime library is Multi-Arch: same and
# is installed by scripts/install-deps.sh, so that the programs run under
# emulation and the package's dependencies can be worked out. Both are taken
# at the version of that installed runtime. Done once: a later call finds the
# files there and returns at once.
#
#   scripts/arm64-deps.sh <folder>
set -eu

out=$(mkdir -p "$1" && cd "$1" && pwd)
runtime=libyaml-cpp0.7:arm64
version=$(dpkg-query -W -f='${Version}' "$runtime" 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "arm64-deps: $runtime is not installed: run scripts/install-deps.sh" >&2
  exit 1
fi
stamp="$out/root/.unpacked-$version"
[ -e "$stamp" ] && exit 0

rm -rf "$out/root" "$out/debs"
mkdir -p "$out/root" "$out/debs"
(cd "$out/debs" && apt-get download -qq -o APT::Sandbox::User=root "libyaml-cpp-dev:arm64=$version" "$runtime=$version")
for deb in "$out"/debs/*.deb; do
  dpkg-deb -x "$deb" "$out/root"
done
touch "$stamp"

#!/bin/sh
# Builds the compiled libraries of the Windows build (yaml-cpp, PCRE2 and
# GoogleTest) with MinGW-w64 from Debian's own sources, at the versions the
# Linux build uses, into <folder>/prefix, and puts there cpp-httplib's whole
# header (Debian's package splits it into a header of declarations and a
# Linux library) for the tests' fake web server. Done once: a later call
# finds the libraries there and returns at once.
#
#   scripts/windows-deps.sh <folder>
#
# Debian's source packages are fetched through an apt configuration of this
# folder's own, so the system's apt state is left as it is.
set -eu

out=$(mkdir -p "$1" && cd "$1" && pwd)
prefix="$out/prefix"
stamp="$prefix/.built-2"
[ -e "$stamp" ] && exit 0

here=$(cd "$(dirname "$0")" && pwd)
toolchain="$here/../cmake/mingw-w64.cmake"
jobs=2

# The source packages of the installed Linux libraries: those of this
# machine's architecture, as the arm64 build's may be installed beside them.
source_version() { dpkg-query -W -f='${source:Version}' "$1:$(dpkg --print-architecture)"; }
yaml_version=$(source_version libyaml-cpp-dev)
pcre2_version=$(source_version libpcre2-dev)
httplib_version=$(source_version libcpp-httplib-dev)

# The system's Debian mirrors, as deb-src entries of our own.
apt_dir="$out/apt"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
uris=$( (grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | sed 's/^URIs:[[:space:]]*//';
         grep -hs '^deb ' /etc/apt/sources.list | sed 's/^deb[[:space:]]*\(\[[^]]*\][[:space:]]*\)\{0,1\}\([^[:space:]]*\).*/\2/') |
       grep -v security | head -n 1)
[ -n "$uris" ] || uris="http://deb.debian.org/debian"
security=$( (grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | sed 's/^URIs:[[:space:]]*//';
             grep -hs '^deb ' /etc/apt/sources.list | sed 's/^deb[[:space:]]*\(\[[^]]*\][[:space:]]*\)\{0,1\}\([^[:space:]]*\).*/\2/') |
           grep security | head -n 1)
[ -n "$security" ] || security="http://deb.debian.org/debian-security"
cat > "$apt_dir/sources/own.sources" <<SOURCES
Types: deb-src
URIs: $uris
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: $security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options="-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$apt_dir/sources
  -o Dir::State::Lists=$apt_dir/lists -o Dir::Cache=$apt_dir/cache -qq"
src="$out/src"
mkdir -p "$src"
if [ ! -d "$src/yaml-cpp" ] || [ ! -d "$src/pcre2" ] || [ ! -d "$src/cpp-httplib" ]; then
  # shellcheck disable=SC2086
  apt-get $apt_options update
  rm -rf "$src"/*
  for package in "yaml-cpp=$yaml_version" "pcre2=$pcre2_version" \
    "cpp-httplib=$httplib_version"; do
    name=${package%%=*}
    # A mirror may serve the security archive's binaries but not its
    # sources; the release's own source of the same upstream version is
    # then the nearest.
    # shellcheck disable=SC2086
    (cd "$src" && apt-get $apt_options source --download-only "$package" 2>/dev/null) ||
      { echo "windows-deps: $package is not served; taking $name from bookworm" >&2;
        (cd "$src" && rm -f "$name"_* && apt-get $apt_options source --download-only "$name/bookworm"); }
  done
  for dsc in "$src"/*.dsc; do
    name=$(basename "$dsc" | sed 's/_.*//')
    (cd "$src" && dpkg-source --no-check -x "$dsc" "$name" >/dev/null)
  done
fi

build() {  # <name> <source folder> <cmake options...>
  name=$1; source=$2; shift 2
  cmake -S "$source" -B "$out/build/$name" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$out/build/$name" -j "$jobs" >/dev/null
  cmake --install "$out/build/$name" >/dev/null
}

build yaml-cpp "$src/yaml-cpp" -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF \
  -DYAML_CPP_BUILD_CONTRIB=OFF
build pcre2 "$src/pcre2" -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF \
  -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
  -DPCRE2_SUPPORT_JIT=OFF
build googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF
mkdir -p "$prefix/include"
cp "$src/cpp-httplib/httplib.h" "$prefix/include/httplib.h"
touch "$stamp"

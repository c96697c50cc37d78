#!/bin/sh
# Installs the Debian packages that corvane needs to build, test and run.
# Safe to run again: packages that are already installed are skipped.
set -eu

BUILD_PACKAGES="cmake g++ make pkg-config libboost1.81-dev libcpp-httplib-dev libyaml-cpp-dev
nlohmann-json3-dev libspdlog-dev libfmt-dev libcli11-dev libpcre2-dev libgtest-dev
libgmock-dev libbenchmark-dev tzdata"
# VLC without its recommended extras: a headless player with the web interface.
VLC_PACKAGES="vlc-bin vlc-plugin-base"
# What the Debian package is made and checked with (dpkg-shlibdeps, file,
# readelf, systemd-analyze, logrotate).
PACKAGING_PACKAGES="dpkg-dev file binutils systemd logrotate"
# clang with libFuzzer for the fuzz preset; clang 16 is the first to build
# this code with libstdc++ (std::source_location, captured bindings).
FUZZ_PACKAGES="clang-16 libclang-rt-16-dev"
# promtool, which the package test checks the shipped alert rules with
# (check rules, and their cases with test rules). It comes only with the
# Prometheus server, which the install enables and, where systemd runs,
# starts on port 9090: "systemctl disable --now prometheus" if unwanted.
ALERT_PACKAGES="prometheus"
# The reference parser of Prometheus's text format, which the metrics test
# reads corvane's metrics file with; pgrep and pkill for the soak.
CHECK_PACKAGES="python3 python3-prometheus-client procps"
# The fault run's share that stops answering: a file system in user space
# of the tests' own (tests/helpers/hung_fs.c).
FUSE_PACKAGES="libfuse3-dev fuse3"
# The Windows build: MinGW-w64 with POSIX threads, Wine to run its tests,
# and dpkg-source to unpack the Debian sources of its compiled libraries.
WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 dpkg-dev
debian-archive-keyring"
# The arm64 build: Debian's cross compiler, qemu-user to run its tests (through
# binfmt_misc, so that the programs the tests start run too), and the arm64
# libraries, which are Multi-Arch: same and install beside the amd64 ones.
# Multi-Arch: same wants both architectures of a library at one version, so
# adding them upgrades some amd64 packages (libc6, libssl3 and others) to
# the version of the arm64 ones. nlohmann-json and CLI11 are for all
# architectures. libyaml-cpp-dev has no Multi-Arch field (its arm64 form
# would remove the amd64 one): scripts/arm64-deps.sh unpacks it into the
# build folder, and only its runtime library is installed here.
ARM64_PACKAGES="crossbuild-essential-arm64 qemu-user-static binfmt-support
libboost1.81-dev:arm64 libspdlog-dev:arm64 libfmt-dev:arm64 libpcre2-dev:arm64 libgtest-dev:arm64
libgmock-dev:arm64 libcpp-httplib-dev:arm64 libyaml-cpp0.7:arm64"

# The box test: a Debian root made with debootstrap and booted with
# systemd-nspawn, reached over SSH, and Ansible (with the collections that
# bring synchronize) and its linter for the role.
BOX_PACKAGES="debootstrap systemd-container ansible ansible-lint rsync openssh-client iproute2"
# The switch benchmark (bench/switch_bench.py): a virtual X display, ffmpeg
# to make its clips, VLC's X11 video outputs (OpenGL and xcb_x11) and the
# XCB headers its pixel sampler is built with.
SWITCH_BENCH_PACKAGES="xvfb ffmpeg vlc-plugin-video-output libxcb1-dev"

SUDO=""
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
fi

# binfmt_misc is mounted by systemd at boot; where systemd does not run (a
# container, a CI runner) it is mounted here, and qemu's entry for arm64
# programs switched on, so that the system starts them under emulation.
enable_arm64_programs() {
  [ -e /usr/sbin/update-binfmts ] || return 0
  [ "$(cat /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null | head -n 1)" = "enabled" ] && return 0
  if [ -n "$SUDO" ] || [ "$(id -u)" -eq 0 ]; then
    [ -e /proc/sys/fs/binfmt_misc/register ] ||
      $SUDO mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || true
    $SUDO update-binfmts --enable qemu-aarch64 || true
  fi
  [ "$(cat /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null | head -n 1)" = "enabled" ] ||
    echo "corvane: arm64 programs do not start under qemu here (binfmt_misc): the arm64 tests will fail" >&2
}

# A name without an architecture means the machine's own; with the arm64
# libraries beside them, dpkg-query answers for both architectures.
native=$(dpkg --print-architecture)
missing=""
for p in $BUILD_PACKAGES $VLC_PACKAGES $PACKAGING_PACKAGES $FUZZ_PACKAGES $ALERT_PACKAGES \
  $CHECK_PACKAGES $FUSE_PACKAGES $WINDOWS_PACKAGES $BOX_PACKAGES $SWITCH_BENCH_PACKAGES \
  $ARM64_PACKAGES; do
  case $p in *:*) arch=${p#*:} ;; *) arch=$native ;; esac
  dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "$p" 2>/dev/null |
    grep -qx -e "installed $arch" -e "installed all" || missing="$missing $p"
done
if [ -z "$missing" ]; then
  enable_arm64_programs
  exit 0
fi

if ! command -v apt-get >/dev/null 2>&1; then
  echo "corvane: apt-get not found; please install these packages by hand:$missing" >&2
  exit 1
fi

if [ "$(id -u)" -ne 0 ] && [ -z "$SUDO" ]; then
  echo "corvane: not root and no sudo; please install:$missing" >&2
  exit 1
fi

echo "corvane: installing$missing" >&2
case " $(dpkg --print-foreign-architectures | tr '\n' ' ') " in
  *" arm64 "*) ;;
  *) $SUDO dpkg --add-architecture arm64 ;;
esac
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
enable_arm64_programs

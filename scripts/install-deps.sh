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

# The box test: a Debian root made with debootstrap and booted with
# systemd-nspawn, reached over SSH, and Ansible (with the collections that
# bring synchronize) and its linter for the role.
BOX_PACKAGES="debootstrap systemd-container ansible ansible-lint rsync openssh-client iproute2"

missing=""
for p in $BUILD_PACKAGES $VLC_PACKAGES $PACKAGING_PACKAGES $FUZZ_PACKAGES $ALERT_PACKAGES \
  $CHECK_PACKAGES $FUSE_PACKAGES $WINDOWS_PACKAGES $BOX_PACKAGES; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "corvane: apt-get not found; please install these packages by hand:$missing" >&2
  exit 1
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "corvane: not root and no sudo; please install:$missing" >&2
    exit 1
  fi
fi

echo "corvane: installing$missing" >&2
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing

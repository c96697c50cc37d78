#!/bin/bash
# Runs a cross-built corvane against the fake VLC of the same build on this
# machine, where both run under qemu-user, and checks that it plays: that
# the program is built for the machine named, starts the fake VLC, plays the
# two files of its folder in turn and round again, and on SIGTERM ends with
# "Corvane stopped." and status 0.
#
# Usage: scripts/emulated-play-run.sh CORVANE FAKE_VLC MACHINE
#   MACHINE: the machine field of readelf -h that the programs must have,
#   such as AArch64.
set -u

corvane=$(realpath "$1")
fake_vlc=$(realpath "$2")
machine=$3
# Emulated programs start and answer slowly: generous limits, in seconds.
START_LIMIT=60
STOP_LIMIT=20

fail() {
  echo "FAIL: $*" >&2
  [ -n "${dir:-}" ] && [ -f "$dir/out.log" ] && sed 's/^/  log: /' "$dir/out.log" >&2
  exit 1
}

for program in "$corvane" "$fake_vlc"; do
  [ -x "$program" ] || fail "no program at $program"
  found=$(LC_ALL=C readelf -h "$program" 2>/dev/null | sed -n 's/^ *Machine: *//p')
  [ "$found" = "$machine" ] || fail "$program is for '$found', not $machine"
done
echo "programs built for $machine; this machine is $(uname -m)"

dir=$(mktemp -d "${TMPDIR:-/tmp}/emulated-play.XXXXXX")
corvane_pid=""
cleanup() {
  [ -n "$corvane_pid" ] && kill -KILL "$corvane_pid" 2>/dev/null
  local fake
  fake=$(sed -n 's/.*"pid":\([0-9]*\).*/\1/p' "$dir/record.json" 2>/dev/null)
  [ -n "$fake" ] && kill -KILL "$fake" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

# shellcheck source=scripts/free-port.sh
. "$(dirname "$0")/free-port.sh"
mkdir "$dir/media"
: >"$dir/media/a.mp4"
: >"$dir/media/b.mp4"
cat >"$dir/corvane.yaml" <<SETTINGS
debug: false
vlc:
  path: '$fake_vlc'
  host: 127.0.0.1
  port: $(free_port)
  password: secret
  options: []
sources:
  - path: '$dir/media'
SETTINGS

env CORVANE_YAML="$dir/corvane.yaml" FAKE_VLC_MODE=play FAKE_VLC_LENGTH=1 \
  FAKE_VLC_RECORD="$dir/record.json" "$corvane" >"$dir/out.log" 2>&1 &
corvane_pid=$!

# The log's "Playing" lines, without the times.
playing() { sed -n 's/^\[[0-9:]*\] \(Playing .*\)$/\1/p' "$dir/out.log"; }

deadline=$(($(date +%s) + START_LIMIT))
while [ "$(playing | wc -l)" -lt 3 ]; do
  kill -0 "$corvane_pid" 2>/dev/null || fail "corvane ended before it played three items"
  [ "$(date +%s)" -lt "$deadline" ] || fail "fewer than three items played in $START_LIMIT s"
  sleep 0.2
done
[ -s "$dir/record.json" ] || fail "corvane played without starting the fake VLC"
first=$(playing | sed -n 1p)
second=$(playing | sed -n 2p)
third=$(playing | sed -n 3p)
a="Playing $dir/media/a.mp4 for 1 seconds."
b="Playing $dir/media/b.mp4 for 1 seconds."
if ! { [ "$first" = "$a" ] && [ "$second" = "$b" ]; } &&
  ! { [ "$first" = "$b" ] && [ "$second" = "$a" ]; }; then
  fail "the first two items played are not the two files: '$first', '$second'"
fi
[ "$third" = "$first" ] || fail "the third item played is '$third', not the first again"

kill -TERM "$corvane_pid"
deadline=$(($(date +%s) + STOP_LIMIT))
while kill -0 "$corvane_pid" 2>/dev/null; do
  [ "$(date +%s)" -lt "$deadline" ] || fail "corvane still ran $STOP_LIMIT s after SIGTERM"
  sleep 0.1
done
wait "$corvane_pid"
status=$?
corvane_pid=""
[ "$status" = 0 ] || fail "exit status $status after SIGTERM, expected 0"
last=$(tail -n 1 "$dir/out.log" | sed 's/^\[[0-9:]*\] //')
[ "$last" = "Corvane stopped." ] || fail "the last line is '$last', not 'Corvane stopped.'"
echo "played in turn: $first / $second / $third; stopped with status 0"

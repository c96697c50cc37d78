#!/bin/bash
# Runs corvane against the real VLC with one-second items for MINUTES
# minutes while files and folders come, change and go under it, and prints
# once a minute corvane's and VLC's resident memory, their open descriptors,
# the length of VLC's playlist and how many times VLC crashed. Every end of
# VLC is counted with its exit status or signal; when corvane ends (as it
# does when VLC goes) it is started again, as its service unit would. Exits
# with status 1 when VLC crashed or corvane ended at all, when nothing
# played in the last seconds, or when any of the figures grew after the
# first minute by more than its allowance (memory moves a little with the
# heap; descriptors and the playlist must come back to where they were);
# VLC's memory must also stay flat after the fifth minute.
#
# Usage: scripts/soak.sh MINUTES [CORVANE]
#   CORVANE defaults to build/dev/corvane. VLC runs through
#   scripts/vlc-wrapper.sh (as nobody under root), headless.
set -u

minutes=${1:?usage: soak.sh MINUTES [CORVANE]}
corvane=$(realpath "${2:-build/dev/corvane}")
repo=$(cd "$(dirname "$0")/.." && pwd)
clip=$repo/tests/fixtures/media/clip.mp4
still=$repo/tests/fixtures/media/still.png
[ -x "$corvane" ] || { echo "soak: no program at $corvane" >&2; exit 2; }

# Growth allowed after the first minute. VLC's heap still settles in the
# second minute (some 15 MB seen); a leak per entry shows in its playlist.
CORVANE_RSS_KB=2048
VLC_RSS_KB=24576
# Growth of VLC's memory allowed after the fifth minute, once settled.
VLC_SETTLED_RSS_KB=4096
FDS=4
PLAYLIST=3

work=$(mktemp -d "${TMPDIR:-/tmp}/soak.XXXXXX")
# VLC runs as another user: it must reach the media.
chmod 755 "$work"
corvane_pid=""
cleanup() {
  # corvane leaves the VLC it started running: end both, and the recorder
  # between them.
  if [ -n "$corvane_pid" ]; then
    local vlc
    vlc=$(vlc_pid)
    [ -n "$vlc" ] && kill -KILL "$vlc" 2>/dev/null
    pkill -KILL -P "$corvane_pid" 2>/dev/null
    kill -TERM "$corvane_pid" 2>/dev/null && wait "$corvane_pid" 2>/dev/null
  fi
  [ -n "${churn_pid:-}" ] && kill "$churn_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/free-port.sh
. "$(dirname "$0")/free-port.sh"

put() {  # put SOURCE TARGET: a complete file, readable by all
  cp "$1" "$2.part" && chmod 644 "$2.part" && mv "$2.part" "$2"
}

mkdir -p "$work/main" "$work/ads" "$work/extra"
put "$clip" "$work/main/a.mp4"
put "$clip" "$work/main/b.mp4"
put "$still" "$work/main/c.png"
put "$clip" "$work/ads/ad.mp4"
put "$clip" "$work/extra/x.mp4"
chmod 755 "$work"/*

# VLC runs as a child of this recorder (itself corvane's child), which
# notes how it ended: "exit N" or "signal S", one line per end.
cat >"$work/vlc-recorded.sh" <<EOF
#!/bin/bash
"$repo/scripts/vlc-wrapper.sh" "\$@" &
child=\$!
trap 'kill -TERM \$child 2>/dev/null' TERM INT HUP
while :; do
  wait \$child
  rc=\$?
  kill -0 \$child 2>/dev/null || break
done
if [ \$rc -gt 128 ]; then echo "signal \$((rc - 128))"; else echo "exit \$rc"; fi >>"$work/vlc-ends"
exit \$rc
EOF
chmod 755 "$work/vlc-recorded.sh"
: >"$work/vlc-ends"

port=$(free_port)
password=soak
cat >"$work/corvane.yaml" <<EOF
debug: false
vlc:
  path: '$work/vlc-recorded.sh'
  host: 127.0.0.1
  port: $port
  password: $password
  options: [-I, dummy, --vout, dummy, --aout, dummy, --no-dbus, --no-auto-preparse]
sources:
  - {path: '$work/main', item_play_duration: 1}
  - {path: '$work/extra', item_play_duration: 1}
  - {path: '$work/ads', item_play_duration: 1, play_every_minutes: 1}
image_play_duration: 1
EOF

start_corvane() {
  (cd "$work" && TMPDIR=$work exec env CORVANE_YAML="$work/corvane.yaml" "$corvane" >>"$work/out.log" 2>&1) &
  corvane_pid=$!
}
start_corvane
restarts=0

played() { grep -c '\] Playing ' "$work/out.log"; }

for _ in $(seq 300); do
  [ "$(played)" -gt 0 ] && break
  kill -0 "$corvane_pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$(played)" -eq 0 ]; then
  echo "soak: nothing played within 30 s" >&2
  cat "$work/out.log" >&2
  exit 1
fi

# What happens to the folders, one step every 3 seconds, round and round:
# files added, replaced and removed, a folder removed and brought back.
churn() {
  local n=0
  while :; do
    case $((n % 8)) in
      0) put "$clip" "$work/main/new.mp4" ;;
      1) put "$clip" "$work/main/a.mp4" ;;
      2) rm -f "$work/main/new.mp4" ;;
      3) rm -rf "$work/extra" ;;
      4) mkdir -p "$work/extra.next" && put "$clip" "$work/extra.next/y.mp4" &&
        chmod 755 "$work/extra.next" && mv "$work/extra.next" "$work/extra" ;;
      5) put "$still" "$work/ads/ad2.png" ;;
      6) rm -f "$work/ads/ad2.png" ;;
      7) put "$clip" "$work/extra/x.mp4" ;;
    esac
    n=$((n + 1))
    sleep 3
  done
}
churn &
churn_pid=$!

rss_kb() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$1/status" 2>/dev/null; }
fds() { ls "/proc/$1/fd" 2>/dev/null | wc -l; }
vlc_pid() {
  local recorder
  recorder=$(pgrep -P "$corvane_pid" | head -n 1)
  [ -n "$recorder" ] && pgrep -P "$recorder" | head -n 1
}
# VLC's crashes so far: ends by a signal.
crashes() { grep -c '^signal ' "$work/vlc-ends"; }
playlist_length() {
  python3 - "$port" "$password" <<'EOF'
import base64, json, sys, urllib.request
port, password = sys.argv[1], sys.argv[2]
request = urllib.request.Request(f"http://127.0.0.1:{port}/requests/playlist.json")
request.add_header("Authorization", "Basic " + base64.b64encode(f":{password}".encode()).decode())
try:
    tree = json.load(urllib.request.urlopen(request, timeout=5))
except Exception:
    print("?")
    sys.exit(0)
def leaves(node):
    children = node.get("children")
    if children is None:
        return 1 if node.get("type") == "leaf" else 0
    return sum(leaves(c) for c in children)
# The first child of the root is VLC's playlist; the second its media library.
print(leaves(tree["children"][0]) if tree.get("children") else 0)
EOF
}

# Waits a minute; starts corvane again whenever it has ended.
minute_passes() {
  local i
  for i in $(seq 60); do
    sleep 1
    if ! kill -0 "$corvane_pid" 2>/dev/null; then
      wait "$corvane_pid" 2>/dev/null
      echo "soak: corvane ended in minute $minute ($(tail -n 2 "$work/out.log" | head -n 1));" \
        "VLC's ends so far: $(tr '\n' ' ' <"$work/vlc-ends")" >&2
      restarts=$((restarts + 1))
      start_corvane
    fi
  done
}

printf '%6s %12s %12s %10s %10s %9s %7s %12s\n' minute corvane_kB corvane_fds vlc_kB vlc_fds \
  playlist played vlc_crashes
declare -a c_rss c_fds v_rss v_fds p_len
failed=0
for minute in $(seq 1 "$minutes"); do
  minute_passes
  vlc=$(vlc_pid)
  c_rss[minute]=$(rss_kb "$corvane_pid")
  c_fds[minute]=$(fds "$corvane_pid")
  v_rss[minute]=$(rss_kb "$vlc")
  v_fds[minute]=$(fds "$vlc")
  p_len[minute]=$(playlist_length)
  printf '%6s %12s %12s %10s %10s %9s %7s %12s\n' "$minute" "${c_rss[minute]}" \
    "${c_fds[minute]}" "${v_rss[minute]}" "${v_fds[minute]}" "${p_len[minute]}" "$(played)" \
    "$(crashes)"
done

before=$(played)
sleep 3
[ "$(played)" -gt "$before" ] || { echo "soak: nothing played in the last 3 seconds" >&2; failed=1; }

# grew NAME ALLOWANCE VALUES...: whether a later value exceeds the first by
# more than the allowance.
grew() {
  local name=$1 allowance=$2 first=$3
  shift 3
  for v in "$@"; do
    if ! [[ $v =~ ^[0-9]+$ && $first =~ ^[0-9]+$ ]]; then
      echo "soak: $name could not be read ($first, $v)" >&2
      return 0
    fi
    if [ "$v" -gt $((first + allowance)) ]; then
      echo "soak: $name grew from $first to $v (allowed: $allowance)" >&2
      return 0
    fi
  done
  return 1
}
if [ "$minutes" -ge 2 ]; then
  grew "corvane's memory (kB)" "$CORVANE_RSS_KB" "${c_rss[@]}" && failed=1
  grew "corvane's descriptors" "$FDS" "${c_fds[@]}" && failed=1
  grew "VLC's memory (kB)" "$VLC_RSS_KB" "${v_rss[@]}" && failed=1
  grew "VLC's descriptors" "$FDS" "${v_fds[@]}" && failed=1
  grew "VLC's playlist" "$PLAYLIST" "${p_len[@]}" && failed=1
fi
if [ "$minutes" -ge 6 ]; then
  grew "VLC's memory after minute 5 (kB)" "$VLC_SETTLED_RSS_KB" "${v_rss[@]:4}" && failed=1
fi
if [ "$(crashes)" -gt 0 ]; then
  echo "soak: VLC crashed $(crashes) time(s): $(grep '^signal ' "$work/vlc-ends" | sort | uniq -c | tr '\n' ' ')" >&2
  failed=1
fi
if [ "$restarts" -gt 0 ]; then
  echo "soak: corvane ended $restarts time(s) and was started again" >&2
  failed=1
fi
echo "soak: VLC ended $(wc -l <"$work/vlc-ends") time(s) during the run ($(crashes) by a signal)"
echo "soak: $(played) items played in $minutes minute(s), $(grep -c 'Changes detected' "$work/out.log") batches of changes"
[ "$failed" = 0 ] && echo "soak: passed"
exit "$failed"

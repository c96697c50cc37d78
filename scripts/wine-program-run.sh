#!/bin/bash
# Runs the Windows build of corvane under Wine against the fake VLC of the
# Linux build on 127.0.0.1, and checks what a Windows user would see:
#   play     the start-up lines, a sorted playlist played in order with fixed
#            play times, the Windows paths of awkward names as VLC receives
#            them, a file added and the rebuild that follows, the folder
#            removed and brought back, and Ctrl+C ("Corvane stopped." last,
#            status 130)
#   early_interrupt  Ctrl+C while the settings are read: "Corvane stopped."
#            last and status 130 as well
#   launch   corvane starting a stand-in VLC .exe with the exact argument
#            list, and noticing its end ("VLC was closed.", status 3)
# Prints one line per case and exits with status 1 when any failed.
#
# Usage: scripts/wine-program-run.sh CORVANE_EXE FAKE_VLC_EXE FAKE_VLC
# Takes about a minute; WINE_RUN_KEEP=1 keeps the logs.
set -u

corvane=$(realpath "$1")
fake_exe=$(realpath "$2")
fake_vlc=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/wine-run.sh"
# shellcheck source=scripts/free-port.sh
. "$here/free-port.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")
failed=0
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  if [ "${WINE_RUN_KEEP:-0}" = 1 ]; then echo "wine-program-run: logs kept in $work" >&2
  else rm -rf "$work"; fi
}
trap cleanup EXIT

# The Windows name of a Linux path: Wine shows the root as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The log without the time in front of each line, and without Windows' \r.
messages() { sed 's/^\[[0-9:]*\] //; s/\r*$//' "$dir/out.log"; }

# Waits up to $2 seconds until the file $3 (default: the log's messages)
# has a line that is exactly $1.
wait_for() {
  local deadline=$((SECONDS + $2))
  while ! { if [ -n "${3:-}" ]; then cat "$3" 2>/dev/null; else messages; fi; } |
      grep -qxF -e "$1"; do
    [ $SECONDS -ge $deadline ] && { problems+=("no line '$1' after $2 s"); return 1; }
    sleep 0.2
  done
}

# Waits up to $2 seconds until a line of the log holds $1.
wait_for_part() {
  local deadline=$((SECONDS + $2))
  while ! messages | grep -qF -e "$1"; do
    [ $SECONDS -ge $deadline ] && { problems+=("no line with '$1' after $2 s"); return 1; }
    sleep 0.2
  done
}

# The inputs that corvane asked VLC to play, decoded, in order.
played() {
  sed -n 's/^[0-9]* .*command=in_play&input=\([^&]*\).*/\1/p' "$dir/requests.log" 2>/dev/null |
    python3 -c 'import sys, urllib.parse
for line in sys.stdin: print(urllib.parse.unquote(line.strip()))'
}

# Waits up to $2 seconds until VLC was asked to play the Windows path $1.
wait_played() {
  local deadline=$((SECONDS + $2))
  while ! played | grep -qxF -e "$1"; do
    [ $SECONDS -ge $deadline ] && { problems+=("$1 not played after $2 s"); return 1; }
    sleep 0.2
  done
}

# Starts the fake VLC's web interface on $port, answering like a playing VLC.
start_fake_vlc() {
  FAKE_VLC_MODE=play FAKE_VLC_LENGTH=30 FAKE_VLC_RECORD="$dir/record.json" \
    FAKE_VLC_LOG="$dir/requests.log" "$fake_vlc" --http-host 127.0.0.1 --http-port "$port" \
    --http-password secret >/dev/null 2>&1 &
  pids+=($!)
  local deadline=$((SECONDS + 10))
  while [ ! -s "$dir/record.json" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
}

start_corvane() {
  CORVANE_YAML="$(windows_path "$dir/corvane.yaml")" "$wine_run" "$corvane" >"$dir/out.log" 2>&1 &
  corvane_pid=$!
  pids+=("$corvane_pid")
}

# Waits up to $1 seconds for corvane to end; sets status.
wait_end() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$corvane_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  if kill -0 "$corvane_pid" 2>/dev/null; then
    kill -KILL "$corvane_pid"
    problems+=("corvane still ran $1 s later")
  fi
  wait "$corvane_pid"
  status=$?
}

# Waits up to $3 seconds for corvane to end, which must be with status $1
# (after $2) and "Corvane stopped." last.
expect_end() {
  wait_end "$3"
  [ "$status" = "$1" ] || problems+=("exit status $status after $2, expected $1")
  [ "$(messages | tail -n 1)" = "Corvane stopped." ] ||
    problems+=("last line is '$(messages | tail -n 1)'")
}

finish_case() {
  if [ ${#problems[@]} -eq 0 ]; then
    echo "PASS  $name"
  else
    failed=1
    echo "FAIL  $name"
    printf '      %s\n' "${problems[@]}"
    echo "      --- log:"
    messages | sed 's/^/      /' | tail -n 30
  fi
}

# Writes the settings $dir/corvane.yaml: the VLC program $1 (a Linux path)
# at 127.0.0.1, port $2, with the options $3 (a YAML list), and one source,
# the folder $4, with the further line $5 of that source when given.
write_settings() {
  cat >"$dir/corvane.yaml" <<YAML
debug: false
vlc:
  path: '$(windows_path "$1")'
  host: 127.0.0.1
  port: $2
  password: secret
  options: $3
sources:
  - path: '$(windows_path "$4")'
YAML
  if [ -n "${5:-}" ]; then echo "    $5" >>"$dir/corvane.yaml"; fi
}

case_play() {
  name=play; dir=$work/$name; problems=()
  local media=$dir/media
  mkdir -p "$media"
  local names=("1 a=b.mp4" "2 c d&e#f%g+h;i.mp4" "3 é ü 日本.mp4")
  for n in "${names[@]}"; do : >"$media/$n"; done
  port=$(free_port)
  # VLC answers already, so corvane only checks that the program is there.
  cp "$fake_exe" "$dir/vlc.exe"
  write_settings "$dir/vlc.exe" "$port" "[]" "$media" "item_play_duration: 2"
  start_fake_vlc
  start_corvane
  local folder
  folder=$(windows_path "$media")
  wait_for "Found existing VLC instance." 60
  wait_played "$folder\\${names[2]}" 30
  local expected="" n
  for n in "${names[@]}"; do expected+="$folder\\$n"$'\n'; done
  expected=${expected%$'\n'}
  [ "$(played | head -n 3)" = "$expected" ] ||
    problems+=("played $(played | head -n 3 | tr '\n' '|'), expected the sorted names")
  # The exact query of a name with '=' and a Windows path.
  local encoded
  encoded=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe="-._~"))' \
    "$folder\\${names[0]}")
  grep -qF "command=in_play&input=$encoded" "$dir/requests.log" ||
    problems+=("no request with input=$encoded")
  case "$encoded" in Z%3A%5Ctmp*%5Cmedia%5C1%20a%3Db.mp4) ;;
    *) problems+=("unexpected encoding $encoded") ;; esac
  [ "$(messages | head -n 1)" = "Corvane v$(sed -n 's/^project(corvane VERSION \([0-9.]*\).*/\1/p' \
    "$here/../CMakeLists.txt") started." ] || problems+=("first line is '$(messages | head -n 1)'")

  # A file added: its folder's change is seen and the new file plays.
  : >"$media/4 ñ.mp4"
  wait_for "Changes detected in $folder." 30 && wait_played "$folder\\4 ñ.mp4" 30

  # The folder removed and brought back.
  mv "$media" "$dir/away"
  # The reason in brackets is the system's own text.
  wait_for_part "$folder is missing or unreadable (" 30 &&
    { messages | grep -F "$folder is missing or unreadable (" |
        grep -qF "); it plays as empty until it is back." ||
      problems+=("log: $(messages | grep -F missing | tail -n 1)"); }
  mv "$dir/away" "$media"
  wait_for "$folder is back; watching it again." 30

  # Ctrl+C: Wine gives the console's interrupt to the program.
  kill -INT "$corvane_pid"
  expect_end 130 "Ctrl+C" 15
  finish_case
}

case_launch() {
  name=launch; dir=$work/$name; problems=()
  mkdir -p "$dir/media" "$dir/vlc dir"
  : >"$dir/media/a.mp4"
  cp "$fake_exe" "$dir/vlc dir/vlc.exe"
  port=$(free_port)
  write_settings "$dir/vlc dir/vlc.exe" "$port" \
    "['--no-video-title-show', '', 'two words', 'say \"hi\"', 'C:\\trailing\\']" "$dir/media"
  export FAKE_VLC_ARGS_FILE
  FAKE_VLC_ARGS_FILE=$(windows_path "$dir/args.txt")
  FAKE_VLC_STAY_SECONDS=8 start_corvane
  unset FAKE_VLC_ARGS_FILE
  wait_for "Launching VLC with HTTP server at $(windows_path "$dir/vlc dir/vlc.exe")." 60
  local deadline=$((SECONDS + 30))
  while [ ! -s "$dir/args.txt" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  # VLC's web interface comes up after the program has started.
  start_fake_vlc
  wait_played "$(windows_path "$dir/media/a.mp4")" 30
  local expected
  expected=$(printf '%s\n' "$(windows_path "$dir/vlc dir/vlc.exe")" --extraintf http,luaintf \
    --http-host 127.0.0.1 --http-port "$port" --http-password secret --repeat \
    --image-duration -1 --no-video-title-show '' 'two words' 'say "hi"' 'C:\trailing\')
  [ "$(sed 's/\r$//' "$dir/args.txt")" = "$expected" ] ||
    problems+=("VLC's arguments were: $(tr '\n' '|' <"$dir/args.txt")")
  wait_for "VLC was closed." 30
  # A run ended by a failure says so, so that Task Scheduler restarts it.
  expect_end 3 "VLC was closed" 15
  finish_case
}

# Ctrl+C while corvane reads its settings, before its loop listens: the
# same end as at any other time. The signal goes at the moment the settings
# file is opened (tests/helpers/signal_at_open.py, which needs root), and
# the read that follows is held 3 s: Wine opens the file in its server and
# hands the console interrupt to a thread that it starts a few milliseconds
# later, by which time the start-up would be over.
case_early_interrupt() {
  name=early_interrupt; dir=$work/$name; problems=()
  mkdir -p "$dir/media"
  : >"$dir/media/a.mp4"
  cp "$fake_exe" "$dir/vlc.exe"
  write_settings "$dir/vlc.exe" "$(free_port)" "[]" "$dir/media"
  python3 "$here/../tests/helpers/signal_at_open.py" "$dir/corvane.yaml" INT "$dir/pid" 90 3 \
    >"$dir/signal.log" 2>&1 &
  pids+=($!)
  local deadline=$((SECONDS + 10))
  while ! grep -q '^ready' "$dir/signal.log" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
    sleep 0.1
  done
  if ! grep -q '^ready' "$dir/signal.log"; then
    echo "SKIP  $name: $(cat "$dir/signal.log")"
    return
  fi
  start_corvane
  echo "$corvane_pid" >"$dir/pid"
  wait_for sent 60 "$dir/signal.log"
  expect_end 130 "an early Ctrl+C" 30
  finish_case
}

case_play
case_launch
case_early_interrupt
exit $failed

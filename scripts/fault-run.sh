#!/bin/bash
# Runs corvane against the fake VLC program (tests/helpers/fake_vlc.cpp) and
# brings about one fault per case: VLC killed (also by SIGSEGV, as when it
# crashes), VLC hanging, VLC answering
# garbage or status 500, a watched folder removed and brought back, replaced
# by another of the same name, or a link to it pointed elsewhere, a file
# uploaded slowly, 10,000 files dropped into a watched folder, more changes
# than inotify queues while corvane is stopped, SIGTERM (also while VLC
# hangs, while the launcher waits for a VLC that never answers, and while
# the name of VLC's host is being looked up), SIGINT (also while the
# settings are read), SIGHUP, SIGALRM and SIGVTALRM, SIGUSR1 and SIGUSR2
# (ignored), and a file named with a date that is none dropped into a
# watched folder, a file whose link target is removed where nobody
# watches, a log that cannot be written (standard error into a full
# pipe that nobody reads), also until it moves again, and (with the real
# VLC) a file that VLC cannot play. For each case it
# checks the last lines of the log (the one fatal line, or none, then
# "Corvane stopped."), the exit status (3 after a failure, 0 or 130 after a
# signal), and how long corvane took to end
# after the fault. It prints a table of the cases and exits with status 1
# when any case failed.
#
# Two cases mount a share that stops answering (tests/helpers/hung_fs.cpp,
# a file system in user space): it hangs at run time, or from the start.
# The other folder plays on, the share's line comes within the time limit,
# and a stop takes no longer than ever. Where /dev/fuse or the helper is
# missing they are skipped with a note.
#
# Usage: scripts/fault-run.sh [CORVANE [FAKE_VLC [HUNG_FS]]]
#   defaults: build/dev/corvane, build/dev/fake_vlc and build/dev/hung_fs
# Takes about two minutes. The logs of a failed case are kept and named;
# FAULT_RUN_KEEP=1 keeps all of them; FAULT_RUN_CASES="case_sigterm ..."
# runs only the cases named.
set -u

corvane=$(realpath "${1:-build/dev/corvane}")
fake_vlc=$(realpath "${2:-build/dev/fake_vlc}")
# The real VLC, for the cases that need it, and the media it plays.
wrapper=$(realpath "$(dirname "$0")/vlc-wrapper.sh")
fixtures=$(realpath "$(dirname "$0")/../tests/fixtures/media")
for program in "$corvane" "$fake_vlc"; do
  [ -x "$program" ] || { echo "fault-run: no program at $program" >&2; exit 2; }
done
hung_fs=${3:-build/dev/hung_fs}
[ -x "$hung_fs" ] && hung_fs=$(realpath "$hung_fs")

# The client's overall time limit of one request, in seconds.
REQUEST_LIMIT=10
# How late corvane may end after the moment it must have seen the fault.
SLACK=1
# The folder watch groups changes for at most this long (seconds).
GROUPING=3.6

work=$(mktemp -d "${TMPDIR:-/tmp}/fault-run.XXXXXX")
# The folder of the case that runs; none before the first.
dir=""
failed_cases=0
table=()
keep_work=${FAULT_RUN_KEEP:-0}

# Processes started here, ended when the script ends (by their ids only).
corvane_pid=""
found_pid=""
holder_pid=""
share_pid=""
share=""
cleanup() {
  [ -n "$corvane_pid" ] && kill -KILL "$corvane_pid" 2>/dev/null
  [ -n "$holder_pid" ] && kill -KILL "$holder_pid" 2>/dev/null
  [ -n "$found_pid" ] && kill -KILL "$found_pid" 2>/dev/null
  unmount_share
  stop_fake
  if [ "$keep_work" = 1 ]; then
    echo "fault-run: logs kept in $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

now_ms() { date +%s%3N; }

# shellcheck source=scripts/free-port.sh
. "$(dirname "$0")/free-port.sh"

# The log without the time in front of each line.
messages() { sed 's/^\[[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\] //' "$dir/out.log"; }

count_lines() { messages | grep -c -e "$1"; }

# Waits up to $3 seconds until the log holds at least $2 lines matching $1.
wait_for_lines() {
  local deadline=$(($(now_ms) + ${3%.*} * 1000))
  while [ "$(count_lines "$1")" -lt "$2" ]; do
    [ "$(now_ms)" -gt "$deadline" ] && return 1
    alive || return 1
    sleep 0.05
  done
}

alive() { kill -0 "$corvane_pid" 2>/dev/null; }

# Waits up to $2 seconds for the line $1 (matched as a fixed text); names
# $3 when it does not come.
expect_fixed_line() {
  local deadline=$(($(now_ms) + $2 * 1000))
  until messages | grep -qxF -e "$1"; do
    [ "$(now_ms)" -gt "$deadline" ] && { problems+=("no line '$1' within $2 s ($3)"); return 1; }
    alive || { problems+=("corvane ended before '$1' ($3)"); return 1; }
    sleep 0.05
  done
}

fake_pid() { sed -n 's/.*"pid":\([0-9]*\).*/\1/p' "$dir/record.json" 2>/dev/null; }

stop_fake() {
  local pid
  pid=$(fake_pid)
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
}

# Case $1 with a media folder of one file, for cases that start corvane
# their own way.
bare_case() {
  name=$1
  dir=$work/$name
  mkdir -p "$dir/media"
  : >"$dir/media/a.mp4"
  problems=()
}

# Starts corvane for case $1 with the further environment "$@" for the fake.
start_case() {
  name=$1
  shift
  dir=$work/$name
  media=$dir/media
  mkdir -p "$media"
  : >"$media/a.mp4"
  : >"$media/b.mp4"
  : >"$media/c.png"
  port=${use_port:-$(free_port)}
  cat >"$dir/corvane.yaml" <<EOF
debug: false
vlc:
  path: '$fake_vlc'
  host: 127.0.0.1
  port: $port
  password: secret
  options: []
sources:
  - path: '$media'
${extra_source:+  - path: '$extra_source'}
image_play_duration: 1
EOF
  problems=()
  env CORVANE_YAML="$dir/corvane.yaml" FAKE_VLC_MODE=play FAKE_VLC_RECORD="$dir/record.json" \
    FAKE_VLC_LOG="$dir/requests.log" "$@" "$corvane" >"${log_to:-$dir/out.log}" 2>&1 &
  corvane_pid=$!
}

# Waits up to $1 seconds for corvane to end; sets end_ms and status.
wait_end() {
  local deadline=$(($(now_ms) + ${1%.*} * 1000 + 1000))
  while alive && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.02; done
  end_ms=$(now_ms)
  if alive; then
    kill -KILL "$corvane_pid"
    wait "$corvane_pid" 2>/dev/null
    status="running"
    problems+=("corvane still ran $1 s after the fault")
  else
    wait "$corvane_pid"
    status=$?
  fi
  corvane_pid=""
}

# The moment the fake logged the start of its fault.
fault_time() { sed -n 's/^\([0-9]*\) FAULT .*/\1/p' "$dir/requests.log" 2>/dev/null | head -n 1; }


# The log ends with the fatal line $1 (written once) and "Corvane stopped.".
check_fatal_end() {
  local last before
  last=$(messages | tail -n 1)
  before=$(messages | tail -n 2 | head -n 1)
  [ "$last" = "Corvane stopped." ] || problems+=("last line is '$last'")
  [ "$before" = "$1" ] || problems+=("fatal line is '$before', expected '$1'")
  [ "$(messages | grep -cxF -e "$1")" = 1 ] || problems+=("the fatal line is not written once")
}

# After line $1 of the log, only "Playing" lines and then "Corvane stopped.".
check_quiet_end() {
  local last others
  last=$(messages | tail -n 1)
  [ "$last" = "Corvane stopped." ] || problems+=("last line is '$last'")
  others=$(messages | tail -n +"$(($1 + 1))" |
    grep -v -e '^Playing .* for [0-9]* seconds\.$' -e '^Corvane stopped\.$')
  [ -z "$others" ] || problems+=("lines after the stop signal: $others")
}

# Checks the exit status (expected_status: 3 for a run ended by a failure,
# 0 or 130 for one ended by a signal; every case sets it), and that corvane
# ended at most $2 seconds after the fault at $1 (milliseconds); records the
# case's row.
finish_case() {
  local fault_ms=$1 limit=$2 expected_end=$3 elapsed result
  local expected=${expected_status:-"(not set by the case)"}
  stop_fake
  [ "$status" = "$expected" ] || problems+=("exit status $status, expected $expected")
  if [ -z "$fault_ms" ]; then
    elapsed="-"
    problems+=("the fault never happened")
  else
    elapsed=$(awk -v ms=$((end_ms - fault_ms)) 'BEGIN { printf "%.2f", ms / 1000 }')
    awk -v e="$elapsed" -v l="$limit" 'BEGIN { exit !(e <= l) }' ||
      problems+=("ended ${elapsed} s after the fault, limit ${limit} s")
  fi
  if [ ${#problems[@]} = 0 ]; then
    result="ok"
  else
    result="FAILED"
    failed_cases=$((failed_cases + 1))
    keep_work=1
  fi
  table+=("$(printf '%-24s %5s %9s %9s  %s' "$name" "$status" "$elapsed" "$limit" "$result")")
  table+=("    expected before \"Corvane stopped.\": $expected_end")
  for p in "${problems[@]}"; do table+=("    - $p (log: $dir/out.log)"); done
}

base_url() { echo "http://127.0.0.1:$port"; }

# The fake answered one read of its playlist well before its fault: one item
# played.
played_before_fault() {
  [ "$(count_lines '^Playing ')" -ge 1 ] || problems+=("nothing played before the fault")
}

# --- the cases --------------------------------------------------------------

# VLC ends by signal $2 (KILL, or SEGV as when it crashes): the run ends
# like at any other end of VLC. Items play 3 s, so right after a "Playing"
# line the player loop waits and sends nothing: the exit watch sees the end
# first.
vlc_dies() {
  start_case "$1" FAKE_VLC_LENGTH=3
  wait_for_lines '^Playing ' 1 10 || problems+=("nothing played before the fault")
  local fault_ms
  fault_ms=$(now_ms)
  kill -"$2" "$(fake_pid)"
  wait_end "$SLACK"
  check_fatal_end "VLC was closed."
  expected_status=3 finish_case "$fault_ms" "$SLACK" "VLC was closed."
}

case_vlc_killed() { vlc_dies vlc_killed KILL; }
case_vlc_segfault() { vlc_dies vlc_segfault SEGV; }

case_vlc_hangs() {
  start_case vlc_hangs FAKE_VLC_FAULT=hang FAKE_VLC_FAULT_AFTER=1
  local limit=$((REQUEST_LIMIT + SLACK))
  wait_end $((limit + 15))
  local fatal
  fatal="Request to $(base_url)/requests/playlist.json failed: no complete reply within 10 seconds."
  check_fatal_end "$fatal"
  played_before_fault
  expected_status=3 finish_case "$(fault_time)" "$limit" "$fatal"
}

case_vlc_garbage() {
  start_case vlc_garbage FAKE_VLC_FAULT=garbage FAKE_VLC_FAULT_AFTER=1
  wait_end 15
  local fatal
  fatal="The status from $(base_url)/requests/playlist.json is not valid JSON: parse error at line 1,"
  fatal+=" column 1: syntax error while parsing value - invalid literal; last read: 'g'"
  check_fatal_end "$fatal"
  played_before_fault
  expected_status=3 finish_case "$(fault_time)" "$SLACK" "$fatal"
}

case_vlc_status_500() {
  start_case vlc_status_500 FAKE_VLC_FAULT=error FAKE_VLC_FAULT_AFTER=1
  wait_end 15
  local fatal
  fatal="Request to $(base_url)/requests/playlist.json failed: the web server answered with status 500."
  check_fatal_end "$fatal"
  played_before_fault
  expected_status=3 finish_case "$(fault_time)" "$SLACK" "$fatal"
}

# Waits up to $2 seconds for the line $1 (matched whole); names $3 when it
# does not come.
expect_line() {
  wait_for_lines "^$1\$" 1 "$2" || problems+=("no line '$1' within $2 s ($3)")
}

# A source folder removed at run time plays as empty, with one warning, and
# plays again once it is back.
case_folder_removed_and_back() {
  start_case folder_removed_and_back
  wait_for_lines '^Playing ' 1 10 || problems+=("nothing played before the fault")
  rm -rf "$media"
  local limit
  limit=$((1 + SLACK))
  expect_line "$media is missing or unreadable (No such file or directory); it plays as empty until it is back\\." \
    "$limit" "the warning"
  sleep 3
  [ "$(count_lines ' is missing or unreadable ')" = 1 ] || problems+=("the warning is not written once")
  alive || problems+=("corvane ended when the folder went")
  mkdir "$media"
  : >"$media/back.mp4"
  expect_line "$media is back; watching it again\\." "$limit" "the folder back"
  expect_line "Playing $media/back\\.mp4 for [0-9]* seconds\\." $((limit + 2)) "the file of the folder back"
  stop_now TERM 0
}

# The folder moved away and another one of the same name moved in: what
# plays comes from the new one.
case_folder_replaced() {
  start_case folder_replaced
  wait_for_lines '^Playing ' 1 10 || problems+=("nothing played before the fault")
  mkdir "$dir/incoming"
  : >"$dir/incoming/new.mp4"
  mv "$media" "$dir/old-media"
  mv "$dir/incoming" "$media"
  expect_line "Playing $media/new\\.mp4 for [0-9]* seconds\\." $((2 + SLACK)) "the new folder's file"
  sleep 1
  alive || problems+=("corvane ended when the folder was replaced")
  stop_now TERM 0
}

# The source path is a link; pointed at another folder, that one plays.
case_symlink_repointed() {
  dir=$work/symlink_repointed
  mkdir -p "$dir/first" "$dir/second"
  ln -s "$dir/first" "$dir/media"
  : >"$dir/second/other.mp4"
  start_case symlink_repointed
  wait_for_lines '^Playing ' 1 10 || problems+=("nothing played before the fault")
  ln -sfn "$dir/second" "$media"
  expect_line "Playing $media/other\\.mp4 for [0-9]* seconds\\." $((2 + SLACK)) "the other folder's file"
  stop_now TERM 0
}

# One file written in pieces for about 6 s through one open descriptor: one
# batch once it is closed, and it never plays before.
case_slow_writer() {
  start_case slow_writer
  wait_for_lines '^Playing ' 1 10 || problems+=("nothing played before the fault")
  local i
  {
    for ((i = 0; i < 12; i++)); do
      head -c 1024 /dev/zero
      sleep 0.5
    done
  } >"$media/upload.mp4"
  local during
  during=$(count_lines "^Changes detected in $media\\.\$")
  [ "$during" = 0 ] || problems+=("$during batch(es) while the file was being written")
  [ "$(count_lines "^Playing $media/upload\\.mp4 ")" = 0 ] ||
    problems+=("the file played before it was complete")
  expect_line "Playing $media/upload\\.mp4 for [0-9]* seconds\\." 10 "the complete file"
  local batches
  batches=$(count_lines "^Changes detected in $media\\.\$")
  [ "$batches" = 1 ] || problems+=("$batches batches for one upload")
  stop_now TERM 0
}

# More changes than the kernel queues while corvane does not read them
# (stopped): one batch, and the rebuild finds every file.
case_inotify_overflow() {
  start_case inotify_overflow
  wait_for_lines '^Playing ' 1 10 || problems+=("nothing played before the fault")
  kill -STOP "$corvane_pid"
  local i
  for ((i = 0; i < 20000; i++)); do : >"$media/new$i.mp4"; done
  kill -CONT "$corvane_pid"
  local built="Playlist PRIMARY has been built from 1 source(s) and 20003 file(s)\\."
  expect_line "$built" 30 "the rebuild with all 20003 files"
  sleep $((${GROUPING%.*} + 1))
  local batches
  batches=$(count_lines "^Changes detected in $media\\.\$")
  [ "$batches" = 1 ] || problems+=("$batches batches after the overflow")
  [ "$(count_lines "^Playlist PRIMARY has been built ")" = 2 ] ||
    problems+=("not one rebuild after the overflow")
  stop_now TERM 0
}

case_ten_thousand_files() {
  start_case ten_thousand_files
  wait_for_lines '^Playing ' 1 10 || problems+=("nothing played before the fault")
  local i start_ms fault_ms
  start_ms=$(now_ms)
  for ((i = 0; i < 10000; i++)); do : >"$media/new$i.mp4"; done
  local made=$(($(now_ms) - start_ms))
  local built="Playlist PRIMARY has been built from 1 source(s) and 10003 file(s)."
  if ! wait_for_lines "^$built\$" 1 30; then
    problems+=("no rebuild with all 10003 files within 30 s")
  fi
  # Playing goes on after the rebuild.
  local after
  after=$(messages | grep -n -xF "$built" | tail -n 1 | cut -d: -f1)
  local deadline=$(($(now_ms) + 10000))
  while [ -n "$after" ] && ! messages | tail -n +"$after" | grep -q '^Playing '; do
    [ "$(now_ms)" -gt "$deadline" ] && { problems+=("nothing played after the rebuild"); break; }
    sleep 0.05
  done
  local batches
  batches=$(count_lines "^Changes detected in $media\.\$")
  { [ "$batches" -ge 1 ] && [ "$batches" -le 3 ]; } ||
    problems+=("$batches batches for the 10,000 files (made in $made ms)")
  alive || problems+=("corvane ended after the 10,000 files")
  local lines
  lines=$(messages | wc -l)
  fault_ms=$(now_ms)
  kill -TERM "$corvane_pid" 2>/dev/null
  wait_end "$SLACK"
  check_quiet_end "$lines"
  expected_status=0 finish_case "$fault_ms" "$SLACK" "no fatal line ($batches batch(es), then SIGTERM)"
}

# Sends signal $1 to corvane now; the run must end within the slack with
# exit status $2 and no line after the signal but "Playing" lines and the
# stop line.
stop_now() {
  local lines fault_ms
  lines=$(messages | wc -l)
  fault_ms=$(now_ms)
  kill "-$1" "$corvane_pid" 2>/dev/null
  wait_end "$SLACK"
  check_quiet_end "$lines"
  local expected="no fatal line, exit status $2"
  expected_status=$2 finish_case "$fault_ms" "$SLACK" "$expected"
}

# Stops corvane with signal $2 once it has played $3 items (case $1, exit
# status $4).
stop_by_signal() {
  start_case "$1"
  wait_for_lines '^Playing ' "$3" 10 || problems+=("nothing played before the fault")
  stop_now "$2" "$4"
}

case_sigterm() { stop_by_signal sigterm TERM 2 0; }
# SIGINT ends the run like SIGTERM, with the shell's status for it; SIGHUP
# (the terminal closed) like SIGTERM.
case_sigint() { stop_by_signal sigint INT 1 130; }
case_sighup() { stop_by_signal sighup HUP 1 0; }

# SIGALRM and SIGVTALRM, which nothing in corvane sets, end the run as
# SIGTERM does.
case_sigalrm() { stop_by_signal sigalrm ALRM 1 0; }
case_sigvtalrm() { stop_by_signal sigvtalrm VTALRM 1 0; }

# SIGUSR1 and SIGUSR2 (a log tool asking to reopen the log) change nothing:
# the run plays on until SIGTERM.
case_sigusr_ignored() {
  start_case sigusr_ignored
  wait_for_lines '^Playing ' 1 10 || problems+=("nothing played before the fault")
  local before
  before=$(count_lines '^Playing ')
  kill -USR1 "$corvane_pid"
  kill -USR2 "$corvane_pid"
  wait_for_lines '^Playing ' $((before + 2)) 10 || problems+=("nothing played after SIGUSR1 and SIGUSR2")
  alive || problems+=("corvane ended on SIGUSR1 or SIGUSR2")
  stop_now TERM 0
}

# SIGINT while corvane reads its settings (sent at the moment the settings
# file is opened, by tests/helpers/signal_at_open.py; needs root): held
# until the run begins, which then ends in order at once.
case_sigint_during_start_up() {
  bare_case sigint_during_start_up
  printf '%s\n' "debug: false" "vlc:" "  path: '$fake_vlc'" "  host: 127.0.0.1" \
    "  port: $(free_port)" "  password: secret" "  options: []" "sources:" \
    "  - path: '$dir/media'" >"$dir/corvane.yaml"
  local helper
  helper="$(dirname "$0")/../tests/helpers/signal_at_open.py"
  python3 "$helper" "$dir/corvane.yaml" INT "$dir/pid" 30 >"$dir/signal.log" 2>&1 &
  local helper_pid=$! deadline=$(($(now_ms) + 10000))
  until grep -q '^ready' "$dir/signal.log" 2>/dev/null; do
    if ! kill -0 "$helper_pid" 2>/dev/null || [ "$(now_ms)" -gt "$deadline" ]; then
      table+=("$(printf '%-24s %5s %9s %9s  %s' "$name" "-" "-" "$SLACK" "skipped: $(head -n 1 "$dir/signal.log")")")
      kill -KILL "$helper_pid" 2>/dev/null
      wait "$helper_pid" 2>/dev/null
      return
    fi
    sleep 0.05
  done
  # A VLC started before the stop ends at once.
  CORVANE_YAML="$dir/corvane.yaml" FAKE_VLC_MODE=exit "$corvane" >"$dir/out.log" 2>&1 &
  corvane_pid=$!
  echo "$corvane_pid" >"$dir/pid"
  deadline=$(($(now_ms) + 10000))
  until grep -q '^sent' "$dir/signal.log" 2>/dev/null || [ "$(now_ms)" -gt "$deadline" ]; do
    sleep 0.02
  done
  local fault_ms
  grep -q '^sent' "$dir/signal.log" && fault_ms=$(now_ms)
  wait_end "$SLACK"
  [ "$(messages | tail -n 1)" = "Corvane stopped." ] || problems+=("last line is '$(messages | tail -n 1)'")
  [ "$(messages | head -n 1)" = "Corvane v$(sed -n 's/^project(corvane VERSION \([0-9.]*\).*/\1/p' \
    "$(dirname "$0")/../CMakeLists.txt") started." ] || problems+=("first line is '$(messages | head -n 1)'")
  kill -KILL "$helper_pid" 2>/dev/null
  wait "$helper_pid" 2>/dev/null
  expected_status=130 finish_case "${fault_ms:-}" "$SLACK" "no fatal line, exit status 130"
}

# A stop asked for while a request hangs ends the run at once: the request
# is abandoned with the loop, so there is no fatal line.
case_sigterm_while_vlc_hangs() {
  start_case sigterm_while_vlc_hangs FAKE_VLC_FAULT=hang FAKE_VLC_FAULT_AFTER=1
  local deadline=$(($(now_ms) + 15000))
  while [ -z "$(fault_time)" ] && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.05; done
  [ -n "$(fault_time)" ] || problems+=("the fake never hung")
  sleep 1
  stop_now TERM 0
}

# VLC is started but never answers: the launcher probes, pauses 3 s and
# probes again. A stop asked for meanwhile ends the run at once.
case_sigterm_during_probe() {
  start_case sigterm_during_probe FAKE_VLC_MODE=silent
  wait_for_lines '^Connection attempt failed because of: ' 1 15 ||
    problems+=("the launcher never retried")
  stop_now TERM 0
}

# A VLC that runs already (corvane finds it and starts none) is killed: the
# next request to it fails, and that ends the run.
case_found_vlc_killed() {
  name=found_vlc_killed
  dir=$work/$name
  mkdir -p "$dir"
  port=$(free_port)
  FAKE_VLC_MODE=play FAKE_VLC_RECORD="$dir/found.json" FAKE_VLC_LENGTH=3 \
    "$fake_vlc" --http-host 127.0.0.1 --http-port "$port" --http-password secret \
    >/dev/null 2>&1 &
  found_pid=$!
  local deadline=$(($(now_ms) + 10000))
  while [ ! -s "$dir/found.json" ] && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.05; done
  use_port=$port start_case found_vlc_killed
  wait_for_lines '^Playing ' 1 10 || problems+=("nothing played before the fault")
  [ "$(count_lines '^Found existing VLC instance\.$')" = 1 ] ||
    problems+=("corvane did not use the running VLC")
  local fault_ms
  fault_ms=$(now_ms)
  kill -KILL "$found_pid" 2>/dev/null
  wait "$found_pid" 2>/dev/null
  found_pid=""
  # The item plays 3 s: the next request comes at most then.
  wait_end 5
  local fatal
  fatal=$(messages | tail -n 2 | head -n 1)
  [[ $fatal == "Request to $(base_url)/requests/"*" failed: "* ]] ||
    problems+=("fatal line is '$fatal', expected a failed request")
  [ "$(messages | tail -n 1)" = "Corvane stopped." ] || problems+=("no stop line last")
  expected_status=3 finish_case "$fault_ms" 4 "Request to $(base_url)/requests/... failed: ..."
}

# A file named with a date that is none, dropped into the watched folder at
# run time, is skipped with one error line; the rest plays on, and the run
# ends only by SIGTERM. Finished entries of VLC's playlist are deleted
# meanwhile.
case_bad_name() {
  start_case bad_name
  wait_for_lines '^Playing ' 1 10 || problems+=("nothing played before the fault")
  : >"$media/31-04-2026 promo.png"
  local skip="Skipping: $media/31-04-2026 promo.png (reason: 31-04-2026 is not a calendar date)."
  expect_fixed_line "$skip" 10 "the bad name"
  local after
  after=$(messages | grep -n -xF -e "$skip" | tail -n 1 | cut -d: -f1)
  local deadline=$(($(now_ms) + 10000))
  # Three items of a second each, so that finished entries get deleted.
  while [ -n "$after" ] &&
    [ "$(messages | tail -n +"$((after + 1))" | grep -c '^Playing ')" -lt 3 ]; do
    [ "$(now_ms)" -gt "$deadline" ] && { problems+=("not three items played after the skip"); break; }
    sleep 0.05
  done
  [ "$(messages | grep -cxF -e "$skip")" = 1 ] || problems+=("the skip line is not written once")
  grep -q 'command=pl_delete&id=' "$dir/requests.log" ||
    problems+=("no finished entry was deleted from VLC's playlist")
  alive || problems+=("corvane ended after the bad name")
  stop_now TERM 0
}

# vlc.host is a name, and the only name server is one on loopback that reads
# every question and never answers (the system's resolver then waits
# seconds per attempt). corvane runs in a private mount namespace whose
# /etc/resolv.conf names that server; SIGTERM 1 s after the start must end
# the run within the slack, with no fatal line. Needs root (unshare -m and a
# bind mount); the silent server ends by itself after 60 s at the latest.
case_sigterm_during_name_lookup() {
  bare_case sigterm_during_name_lookup
  if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
    table+=("$(printf '%-24s %5s %9s %9s  %s' "$name" "-" "-" "$SLACK" "skipped: needs root")")
    return
  fi
  local server=127.0.0.77 server_pid
  python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 53))
s.settimeout(60)
with open(sys.argv[2], "a") as log:
    print("listening", file=log, flush=True)
    try:
        while True:
            data, peer = s.recvfrom(4096)
            print("question of", len(data), "bytes", file=log, flush=True)
    except socket.timeout:
        pass
' "$server" "$dir/questions.log" &
  server_pid=$!
  local deadline=$(($(now_ms) + 20000))
  until grep -q '^listening' "$dir/questions.log" 2>/dev/null; do
    [ "$(now_ms)" -gt "$deadline" ] && { problems+=("the silent name server did not start"); break; }
    sleep 0.05
  done
  printf 'nameserver %s\n' "$server" >"$dir/resolv.conf"
  printf '%s\n' "debug: false" "vlc:" "  path: '$fake_vlc'" "  host: vlc.fault-run.invalid" \
    "  port: $(free_port)" "  password: secret" "  options: []" "sources:" \
    "  - path: '$dir/media'" "image_play_duration: 1" >"$dir/corvane.yaml"
  CORVANE_YAML="$dir/corvane.yaml" unshare -m sh -c \
    'mount --bind "$1" /etc/resolv.conf && exec "$2"' sh "$dir/resolv.conf" "$corvane" \
    >"$dir/out.log" 2>&1 &
  corvane_pid=$!
  sleep 1
  grep -q '^question' "$dir/questions.log" ||
    problems+=("no question reached the silent name server within 1 s")
  alive || problems+=("corvane ended before the stop")
  stop_now TERM 0
  kill -KILL "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
}

# b.mp4 is a link into a folder nobody watches, and its target is removed
# there: no event comes, and at b.mp4's turn the playlists are rebuilt at
# once, so the next item plays a second later instead of nothing until the
# next timed rebuild.
case_link_target_removed() {
  dir=$work/link_target_removed
  mkdir -p "$dir/media" "$dir/elsewhere"
  : >"$dir/elsewhere/b.mp4"
  ln -s "$dir/elsewhere/b.mp4" "$dir/media/b.mp4"
  start_case link_target_removed
  wait_for_lines "^Playing $media/a\\.mp4 " 1 10 || problems+=("a.mp4 never played")
  rm "$dir/elsewhere/b.mp4"
  local gone="$media/b.mp4 does not exist anymore, but normally this shouldn’t happen."
  gone+=" Stopping until next rebuild."
  expect_fixed_line "$gone" 5 "the missing b.mp4"
  local after
  after=$(messages | grep -n -xF -e "$gone" | head -n 1 | cut -d: -f1)
  local deadline=$(($(now_ms) + $((1 + SLACK)) * 1000))
  while [ -n "$after" ] && ! messages | tail -n +"$((after + 1))" | grep -q '^Playing '; do
    [ "$(now_ms)" -gt "$deadline" ] && { problems+=("nothing played within $((1 + SLACK)) s of the missing file"); break; }
    sleep 0.05
  done
  stop_now TERM 0
}

# Makes $dir/stalled a named pipe that is full and that nobody reads: a
# helper (holder_pid) holds it open for reading without ever reading and
# fills it, and the function returns once the pipe is full (or after 5 s).
stall_log_pipe() {
  mkfifo "$dir/stalled"
  python3 -c '
import os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NONBLOCK)
try:
    while True:
        os.write(fd, b"x" * 4096)
except BlockingIOError:
    pass
open(sys.argv[2], "w").close()
time.sleep(3600)
' "$dir/stalled" "$dir/full" &
  holder_pid=$!
  local deadline=$(($(now_ms) + 5000))
  until [ -e "$dir/full" ] || [ "$(now_ms)" -gt "$deadline" ]; do sleep 0.02; done
}

# Ends a case with a stalled log: SIGTERM now must end corvane within the
# slack with exit status 0 (and what $1 says before its stop line); then the
# pipe's holder and the processes $2... are ended too.
end_stalled_case() {
  local expected_end=$1 fault_ms
  shift
  fault_ms=$(now_ms)
  kill -TERM "$corvane_pid" 2>/dev/null
  wait_end "$SLACK"
  kill -KILL "$holder_pid" "$@" 2>/dev/null
  wait "$holder_pid" "$@" 2>/dev/null
  holder_pid=""
  expected_status=0 finish_case "$fault_ms" "$SLACK" "$expected_end"
}

# Standard error goes into a pipe that is full and that nobody reads (a
# stalled journal, a terminal held by Ctrl+S). The run plays on, and
# SIGTERM still ends it at once with status 0; the last lines may be lost.
case_blocked_log() {
  dir=$work/blocked_log
  mkdir -p "$dir"
  stall_log_pipe
  log_to=$dir/stalled start_case blocked_log
  # Three items played: the loop runs on while every line waits.
  local deadline=$(($(now_ms) + 15000))
  until [ "$(cat "$dir/requests.log" 2>/dev/null | grep -c 'command=in_play')" -ge 3 ]; do
    [ "$(now_ms)" -gt "$deadline" ] && { problems+=("fewer than 3 items played with the log stalled"); break; }
    alive || { problems+=("corvane ended"); break; }
    sleep 0.05
  done
  # Nothing of the log can be read: it went into the pipe.
  : >"$dir/out.log"
  end_stalled_case "nothing readable (the log is stalled), exit status 0"
}

# The log stalls as above, 20,000 new files make a rebuild whose entry
# alone is more than the backlog holds, and the lines after it are dropped;
# once something reads the pipe again the log moves, and the first line
# written says how many were dropped. SIGTERM then ends the run.
case_blocked_log_moves_again() {
  dir=$work/blocked_log_moves_again
  mkdir -p "$dir"
  stall_log_pipe
  log_to=$dir/stalled start_case blocked_log_moves_again
  played() { grep -c 'command=in_play' "$dir/requests.log" 2>/dev/null || echo 0; }
  local deadline=$(($(now_ms) + 15000))
  until [ "$(played)" -ge 2 ]; do
    [ "$(now_ms)" -gt "$deadline" ] && { problems+=("fewer than 2 items played with the log stalled"); break; }
    sleep 0.05
  done
  local i
  for ((i = 0; i < 20000; i++)); do : >"$media/a-rather-long-name-for-a-clip-number-$i.mp4"; done
  # The rebuild, then three more items, all while the log is stalled.
  local before
  before=$(played)
  deadline=$(($(now_ms) + 30000))
  until [ "$(played)" -ge $((before + 4)) ]; do
    [ "$(now_ms)" -gt "$deadline" ] && { problems+=("the items did not play on with the log stalled"); break; }
    alive || { problems+=("corvane ended"); break; }
    sleep 0.05
  done
  # The log moves again.
  cat "$dir/stalled" >"$dir/out.log" &
  local reader_pid=$!
  deadline=$(($(now_ms) + 10000))
  until grep -aqE '\] [0-9]+ log line\(s\) were dropped while the log could not be written\.$' "$dir/out.log"; do
    [ "$(now_ms)" -gt "$deadline" ] && { problems+=("no line telling of the dropped lines within 10 s of the log moving"); break; }
    sleep 0.05
  done
  end_stalled_case "a line telling of the dropped lines, exit status 0" "$reader_pid"
}

# The share of the hung cases: hung_fs mounted at $dir/share, answering
# until $dir/hang exists. Sets share and share_pid; fails when it cannot
# be mounted.
mount_share() {
  share=$dir/share
  mkdir -p "$share"
  # The calls of a process that ends are interrupted, as the kernel asks;
  # a share that ignored that would keep the process from ending at all.
  HUNG_FS_TRIGGER=$dir/hang "$hung_fs" "$share" -f >"$dir/hung_fs.log" 2>&1 &
  share_pid=$!
  local deadline=$(($(now_ms) + 5000))
  until [ -e "$share/a.mp4" ]; do
    [ "$(now_ms)" -gt "$deadline" ] && return 1
    kill -0 "$share_pid" 2>/dev/null || return 1
    sleep 0.05
  done
}

# Ends hung_fs (the calls that wait on it then fail) and takes the mount
# away.
unmount_share() {
  if [ -n "$share_pid" ]; then
    kill -KILL "$share_pid" 2>/dev/null
    wait "$share_pid" 2>/dev/null
  fi
  share_pid=""
  [ -n "$share" ] && fusermount3 -u -z "$share" 2>/dev/null
  share=""
}

# Whether the hung cases can run here; when not, records case $1 as
# skipped with a note.
share_possible() {
  local why=""
  if [ ! -c /dev/fuse ]; then
    why="no /dev/fuse"
  elif [ ! -x "$hung_fs" ]; then
    why="no hung_fs helper (libfuse3-dev missing at build time)"
  elif ! command -v fusermount3 >/dev/null 2>&1; then
    why="no fusermount3 (package fuse3)"
  fi
  [ -z "$why" ] && return 0
  echo "fault-run: NOTE: case $1 skipped: $why" >&2
  table+=("$(printf '%-24s %5s %9s %9s  %s' "$1" "-" "-" "$SLACK" "skipped: $why")")
  return 1
}

# Starts case $1 with the share as its second source, hung from the start
# when $2 is "hung". Returns 1 (the case recorded as failed) when the share
# cannot be mounted.
start_share_case() {
  dir=$work/$1
  mkdir -p "$dir"
  problems=()
  if ! mount_share; then
    table+=("$(printf '%-24s %5s %9s %9s  %s' "$1" - - "$SLACK" "FAILED: hung_fs did not mount")")
    failed_cases=$((failed_cases + 1))
    keep_work=1
    unmount_share
    return 1
  fi
  [ "$2" = hung ] && : >"$dir/hang"
  extra_source=$share start_case "$1"
}

# The limit of a file-system call on a source folder, in seconds.
FILE_SYSTEM_LIMIT=5

# A second source folder, on a share that stops answering while corvane
# plays: within the time limit (and the probe's second) the share's line
# comes, the other folder's files go on playing, and SIGTERM ends the run
# within the slack although threads of corvane are stuck in the share.
case_share_hangs() {
  share_possible share_hangs || return
  start_share_case share_hangs answering || return
  wait_for_lines "^Playing $share/a\\.mp4 " 1 15 || problems+=("the share's file never played")
  : >"$dir/hang"
  # The listing of the folder watch or the look at the folder, whichever
  # waits first.
  local lines=() what
  for what in "listing" "look at the folder"; do
    lines+=(-e "$share is missing or unreadable (the $what did not finish within $FILE_SYSTEM_LIMIT seconds); it plays as empty until it is back.")
  done
  local deadline=$(($(now_ms) + (FILE_SYSTEM_LIMIT + 3) * 1000))
  until messages | grep -qxF "${lines[@]}"; do
    [ "$(now_ms)" -gt "$deadline" ] && { problems+=("no line for the hung share within $((FILE_SYSTEM_LIMIT + 3)) s"); break; }
    alive || { problems+=("corvane ended with the share hung"); break; }
    sleep 0.05
  done
  local after
  after=$(messages | grep -n -xF "${lines[@]}" | head -n 1 | cut -d: -f1)
  if [ -n "$after" ]; then
    deadline=$(($(now_ms) + 10000))
    while [ "$(messages | tail -n +"$((after + 1))" | grep -c "^Playing $media/")" -lt 3 ]; do
      [ "$(now_ms)" -gt "$deadline" ] && { problems+=("the other folder did not play on"); break; }
      sleep 0.05
    done
  fi
  alive || problems+=("corvane ended with the share hung")
  stop_now TERM 0
  unmount_share
}

# The share hangs before corvane starts: the check of the settings waits
# for it no longer than the time limit, the first build says so once, the
# other folder plays, and a stop ends the run within the slack.
case_share_hung_at_start() {
  share_possible share_hung_at_start || return
  start_share_case share_hung_at_start hung || return
  local line="$share is missing or unreadable (the look at the folder did not finish within"
  line+=" $FILE_SYSTEM_LIMIT seconds); it plays as empty until it is back."
  expect_fixed_line "$line" $((FILE_SYSTEM_LIMIT + 10)) "the share hung at start"
  wait_for_lines "^Playing $media/" 2 10 || problems+=("the other folder did not play")
  [ "$(count_lines ' is missing or unreadable ')" = 1 ] ||
    problems+=("the share's line is not written once")
  stop_now TERM 0
  unmount_share
}

# The real VLC (through scripts/vlc-wrapper.sh) is given b.mp4, an empty
# file, between two 3 s clips that play for their own length: one warning
# names it, c.mp4 follows within 2 s, and b.mp4 is never announced, counted
# as played nor rebuilt for, also at its next turn. Skipped without VLC.
case_file_vlc_cannot_play() {
  name=file_vlc_cannot_play
  dir=$work/$name
  media=$dir/media
  problems=()
  if [ ! -x /usr/bin/vlc ]; then
    table+=("$(printf '%-24s %5s %9s %9s  %s' "$name" "-" "-" "$SLACK" "skipped: needs /usr/bin/vlc")")
    return
  fi
  # VLC runs as another user under root: it must reach and read the media.
  mkdir -p "$media"
  chmod 755 "$work" "$dir" "$media"
  cp "$fixtures/clip.mp4" "$media/a.mp4"
  : >"$media/b.mp4"
  cp "$fixtures/clip.mp4" "$media/c.mp4"
  chmod 644 "$media"/*
  printf '%s\n' "debug: false" "vlc:" "  path: '$wrapper'" "  host: 127.0.0.1" \
    "  port: $(free_port)" "  password: secret" \
    "  options: ['-I', 'dummy', '--vout', 'dummy', '--aout', 'dummy', '--no-dbus']" \
    "sources:" "  - path: '$media'" "image_play_duration: 8" \
    "metrics_file: '$dir/corvane.prom'" >"$dir/corvane.yaml"
  CORVANE_YAML="$dir/corvane.yaml" TMPDIR="$dir" "$corvane" >"$dir/out.log" 2>&1 &
  corvane_pid=$!
  local warning="VLC cannot play $media/b.mp4; going on with the next item."
  wait_for_lines "^Playing $media/a\\.mp4 for 3 seconds\\.\$" 1 20 || problems+=("a.mp4 never played")
  expect_fixed_line "$warning" 6 "the warning for b.mp4"
  local warned_ms
  warned_ms=$(now_ms)
  local after="-"
  if wait_for_lines "^Playing $media/c\\.mp4 for 3 seconds\\.\$" 1 2; then
    after=$(awk -v ms=$(($(now_ms) - warned_ms)) 'BEGIN { printf "%.2f", ms / 1000 }')
  else
    problems+=("c.mp4 did not play within 2 s of the warning")
  fi
  # b.mp4's next turn comes after a.mp4's and c.mp4's.
  wait_for_lines "^Playing $media/c\\.mp4 " 2 12 || problems+=("c.mp4 did not play a second time")
  [ "$(count_lines "^Playing $media/b\\.mp4 ")" = 0 ] || problems+=("b.mp4 was announced")
  [ "$(messages | grep -cxF -e "$warning")" = 1 ] || problems+=("the warning is not written once")
  [ "$(count_lines '^Playlist PRIMARY has been built ')" = 1 ] || problems+=("a rebuild for b.mp4")
  local played counted
  played=$(count_lines '^Playing ')
  counted=$(sed -n 's/^corvane_items_played_total{playlist="PRIMARY"} \([0-9]*\)$/\1/p' \
    "$dir/corvane.prom" 2>/dev/null)
  [ "$counted" = "$played" ] || problems+=("$played items announced, '$counted' counted as played")
  stop_now TERM 0
  table+=("    c.mp4 followed the warning after $after s")
}

cases=(case_vlc_killed case_vlc_segfault case_link_target_removed case_vlc_hangs case_vlc_garbage case_vlc_status_500
  case_folder_removed_and_back case_folder_replaced case_symlink_repointed case_slow_writer
  case_ten_thousand_files case_inotify_overflow case_sigterm case_sigterm_while_vlc_hangs
  case_sigterm_during_probe case_sigint case_sighup case_sigalrm case_sigvtalrm
  case_sigusr_ignored case_sigint_during_start_up case_bad_name case_found_vlc_killed
  case_sigterm_during_name_lookup case_blocked_log case_blocked_log_moves_again case_share_hangs
  case_share_hung_at_start case_file_vlc_cannot_play)
# FAULT_RUN_CASES="case_a case_b" runs only those.
[ -n "${FAULT_RUN_CASES:-}" ] && read -r -a cases <<<"$FAULT_RUN_CASES"
for c in "${cases[@]}"; do "$c"; done

printf '%-24s %5s %9s %9s  %s\n' "case" "exit" "after (s)" "limit (s)" "result"
printf '%s\n' "${table[@]}"
if [ "$failed_cases" -gt 0 ]; then
  echo "fault-run: $failed_cases case(s) failed" >&2
  exit 1
fi
echo "fault-run: all ${#cases[@]} cases passed"

#!/bin/bash
# Boots a Debian box with a real systemd (a root made by debootstrap, booted
# by systemd-nspawn in a network namespace of its own), rolls corvane out to
# it with the Ansible role of deploy/ansible, and checks what the packaged
# unit promises there: Type=notify, the status line, the watchdog, Restart=,
# the sandbox's rating, the secret file, the journal, remove and purge.
#
# Usage: scripts/box-test.sh PACKAGE.deb [WORK]
#   WORK (default build/box) keeps the debootstrap root between runs; each
#   run boots a copy of it.
# Needs root, debootstrap, systemd-nspawn, ansible, ansible-lint, rsync and
# ssh (scripts/install-deps.sh installs them), and the machine's Debian
# mirror for the first run. Where the box cannot boot for a reason outside
# corvane (not root, no network namespaces, nspawn refused), it prints a
# NOTE and exits 0. Everything it starts is ended when it ends, however it
# ends.
set -u

# --- What the unit and the package promise, in one place ---------------------
# Owner, group and mode of /etc/corvane/secret.env as the package makes it.
SECRET_STAT="root:root 600"
# The exit status of a run that ends because VLC went away.
FAILURE_EXIT_STATUS=3
# What apt remove keeps and removes, and what purge removes (and keeps).
REMOVE_KEEPS="/etc/corvane/corvane.yaml /etc/corvane/secret.env /var/lib/corvane /var/log/corvane /srv/corvane/media"
REMOVE_REMOVES="/usr/bin/corvane /lib/systemd/system/corvane.service"
PURGE_REMOVES="/etc/corvane /var/lib/corvane /var/log/corvane"
# The media folder keeps the operator's files, so purge leaves it.
PURGE_KEEPS="/srv/corvane/media"
# How late, in seconds, systemd may act after what the unit asks for.
SLACK=5

deb=$(realpath "${1:?usage: box-test.sh PACKAGE.deb [WORK]}")
repo=$(cd "$(dirname "$0")/.." && pwd -P)
started=$(date +%s)

note() { echo "NOTE: $*; the box test was skipped." >&2; exit 0; }
[ "$(id -u)" -eq 0 ] || note "not root (debootstrap and systemd-nspawn need root)"
for tool in debootstrap systemd-nspawn ansible-playbook ansible-lint rsync ssh ssh-keygen ip; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "box-test: $tool not found; run scripts/install-deps.sh" >&2
    exit 1
  }
done
[ -f "$deb" ] || { echo "box-test: no package at $deb" >&2; exit 1; }
work_root=$(mkdir -p "${2:-$repo/build/box}" && cd "${2:-$repo/build/box}" && pwd -P)

failures=0
checks=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
# expect NAME EXPECTED ACTUAL
expect() {
  checks=$((checks + 1))
  if [ "$2" = "$3" ]; then
    pass "$1"
  else
    fail "$1
  expected: $2
  actual:   $3"
  fi
}
# expect_match NAME EXTENDED-REGEX TEXT: some line of TEXT matches
expect_match() {
  checks=$((checks + 1))
  if printf '%s\n' "$3" | grep -Eq -- "$2"; then
    pass "$1"
  else
    fail "$1
  expected a line matching: $2
  actual: $3"
  fi
}

# --- The cached root ------------------------------------------------------------
# The Debian mirror of this machine's own apt sources: the first URI of an
# entry for the release itself (not its updates or security).
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
machine_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v suite="$codename" '
      /^[[:space:]]*$/ { if (uri != "" && ok) { print uri; exit } uri = ""; ok = 0; next }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == suite) ok = 1 }
      END { if (uri != "" && ok) print uri }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v suite="$codename" '$1 == "deb" {
      i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++
      if ($2 ~ /^\[/) i++
      if ($(i + 1) == suite) { print $i; exit } }' "$file"
  done
}
packages="python3,python3-apt,systemd,systemd-sysv,dbus,openssh-server,rsync,procps,logrotate"
cache=$work_root/$codename-root
stamp="$codename $packages"
if [ "$(cat "$cache.done" 2>/dev/null)" != "$stamp" ]; then
  mirror=$(machine_mirror | head -n 1)
  [ -n "$mirror" ] || { echo "box-test: no Debian $codename entry in /etc/apt/sources*" >&2; exit 1; }
  echo "box-test: making the $codename root with debootstrap (about a minute)"
  rm -rf "$cache" "$cache.done"
  if ! debootstrap --variant=minbase --include="$packages" "$codename" "$cache" "$mirror" \
    >"$work_root/debootstrap.log" 2>&1; then
    tail -n 20 "$work_root/debootstrap.log" >&2
    echo "box-test: debootstrap failed (log: $work_root/debootstrap.log)" >&2
    exit 1
  fi
  # The box's apt sources are the machine's, so that the libraries the
  # package was built against are there in the versions it names.
  rm -f "$cache/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/*.sources "$cache/etc/apt/sources.list.d/" 2>/dev/null
  [ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$cache/etc/apt/"
  echo "$stamp" >"$cache.done"
fi
# The box has no route to the mirror: what the package needs is fetched into
# the root's apt cache first (kept between runs).
cp "$deb" "$cache/tmp/"
if ! chroot "$cache" sh -c 'apt-get -qq update && cd /tmp &&
    DEBIAN_FRONTEND=noninteractive apt-get -qq install -y --download-only "./$1"' sh "${deb##*/}" \
  >"$work_root/download.log" 2>&1 </dev/null; then
  tail -n 20 "$work_root/download.log" >&2
  echo "box-test: cannot fetch what the package needs into the box's apt cache" >&2
  exit 1
fi
rm -f "$cache/tmp/${deb##*/}"

# --- The run's box --------------------------------------------------------------
run=$work_root/run
ns=corvane-box-$$
nspawn_pid=""
leader_pid=""
cleanup() {
  # The box powers off on SIGTERM to nspawn; its init is killed if it does
  # not, which ends every process of the box.
  if [ -n "$nspawn_pid" ] && kill -0 "$nspawn_pid" 2>/dev/null; then
    kill -TERM "$nspawn_pid" 2>/dev/null
    for _ in $(seq 1 100); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 0.1; done
    [ -n "$leader_pid" ] && kill -KILL "$leader_pid" 2>/dev/null
    kill -KILL "$nspawn_pid" 2>/dev/null
    wait "$nspawn_pid" 2>/dev/null
  fi
  ip netns del "$ns" 2>/dev/null
  # nspawn leaves empty folders behind where /run is no tmpfs.
  rmdir /run/systemd/nspawn/locks /run/systemd/nspawn/propagate /run/systemd/nspawn 2>/dev/null
  [ -d "$run" ] && rm -rf "$run/root"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

rm -rf "$run"
mkdir -p "$run"
echo "box-test: copying the root"
cp -a "$cache" "$run/root"
# A throwaway key for SSH, and the box's own host key, known to the
# controller before the first connection.
ssh-keygen -q -t ed25519 -N '' -C corvane-box-test -f "$run/id_ed25519"
install -d -m 0700 "$run/root/root/.ssh"
install -m 0600 "$run/id_ed25519.pub" "$run/root/root/.ssh/authorized_keys"
rm -f "$run/root/etc/ssh/ssh_host_"*
ssh-keygen -q -t ed25519 -N '' -C corvane-box -f "$run/root/etc/ssh/ssh_host_ed25519_key"
echo "127.0.0.2 $(cat "$run/root/etc/ssh/ssh_host_ed25519_key.pub")" >"$run/known_hosts"
echo corvane-box >"$run/root/etc/hostname"
cat >"$run/ssh_config" <<END
Host box 127.0.0.2
  HostName 127.0.0.2
  User root
  IdentityFile $run/id_ed25519
  IdentitiesOnly yes
  UserKnownHostsFile $run/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 5
END
# box COMMAND [ARG...]: runs in the box, each argument as given (ssh joins
# its arguments into one line for the box's shell: quote them for it).
box() { ip netns exec "$ns" ssh -F "$run/ssh_config" box "$(printf '%q ' "$@")"; }

ip netns add "$ns" 2>"$run/netns.log" || note "no network namespace could be made: $(cat "$run/netns.log")"
ip -n "$ns" link set lo up
echo "box-test: booting the box"
boot_started=$(date +%s)
systemd-nspawn -q -D "$run/root" -b --register=no --keep-unit -M corvane-box \
  --network-namespace-path="/run/netns/$ns" --console=read-only </dev/null >"$run/console.log" 2>&1 &
nspawn_pid=$!
for _ in $(seq 1 600); do
  kill -0 "$nspawn_pid" 2>/dev/null || break
  [ -z "$leader_pid" ] && leader_pid=$(pgrep -P "$nspawn_pid" | head -n 1)
  box true 2>/dev/null && break
  sleep 0.2
done
if ! box true 2>/dev/null; then
  if kill -0 "$nspawn_pid" 2>/dev/null; then
    tail -n 20 "$run/console.log" >&2
    echo "box-test: the box booted but SSH never answered" >&2
    exit 1
  fi
  note "systemd-nspawn could not boot the box on this machine: $(tail -n 3 "$run/console.log" | tr '\n' ' ')"
fi
state=$(box systemctl is-system-running --wait 2>/dev/null)
echo "box-test: the box is up after $(($(date +%s) - boot_started)) s ($state)"
expect "the box's systemd is running" "running" "$state"

show() { box systemctl show -p "$1" --value corvane; }
invocation() { show InvocationID; }
# A time span of the unit in whole seconds ("30s", "1min 30s").
seconds() {
  show "$1" | awk '{ t = 0; for (i = 1; i <= NF; i++) {
    n = $i + 0; u = $i; sub(/^[0-9.]+/, "", u)
    t += (u == "min") ? n * 60 : (u == "h") ? n * 3600 : (u == "ms") ? n / 1000 : n }
    printf "%d\n", t }'
}
# wait_for SECONDS COMMAND...: until COMMAND succeeds; fails after SECONDS.
wait_for() {
  local limit=$(($(date +%s%N) / 1000000 + $1 * 1000))
  shift
  until "$@"; do
    [ $(($(date +%s%N) / 1000000)) -lt "$limit" ] || return 1
    sleep 0.2
  done
}
is_active() { [ "$(show ActiveState)" = active ]; }
playing() { show StatusText | grep -Eq "^Playing $1"; }

# --- The role -------------------------------------------------------------------
# The controller runs inside the box's network namespace, so that everything
# it sends stays there; the box answers on 127.0.0.2 (on 127.0.0.1 the
# synchronize module would take the box for the controller).
export ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 ANSIBLE_HOST_KEY_CHECKING=True ANSIBLE_PIPELINING=True \
  ANSIBLE_RETRY_FILES_ENABLED=False ANSIBLE_HOME=$run/ansible ANSIBLE_LOCAL_TEMP=$run/ansible/tmp \
  ANSIBLE_SSH_ARGS="-F $run/ssh_config -o ControlMaster=no" ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
export HOME=$run/home
mkdir -p "$HOME" "$run/ansible/tmp"
media=$run/media
mkdir -p "$media/main"
# Three small pictures, each of its own colour.
python3 - "$media/main" <<'END'
import struct, sys, zlib
def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
for name, colour in (("a", b"\xff\x00\x00"), ("b", b"\x00\xff\x00"), ("c", b"\x00\x00\xff")):
    rows = b"".join(b"\x00" + colour * 64 for _ in range(36))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 36, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    open(f"{sys.argv[1]}/{name}.png", "wb").write(png)
END

# inventory IMAGE_SECONDS [PLAYING_TIME]: the operator's inventory of one box.
inventory() {
  cat >"$run/inventory.yml" <<END
screens:
  hosts:
    box:
      ansible_host: 127.0.0.2
      ansible_user: root
      ansible_ssh_private_key_file: $run/id_ed25519
      ansible_become: false
      corvane_deb: $deb
      corvane_image_play_duration: $1
      corvane_metrics_file: /var/lib/corvane/corvane.prom
      corvane_sources:
        - folder: main
          media: $media/main
END
  [ -n "${2:-}" ] && echo "          playing_time: \"$2\"" >>"$run/inventory.yml"
  return 0
}
# roll NAME: runs the example playbook; sets recap (the box's line of the
# play recap) and log.
roll() {
  log=$run/ansible-$1.log
  ip netns exec "$ns" ansible-playbook -i "$run/inventory.yml" "$repo/deploy/ansible/site.yml" >"$log" 2>&1
  recap=$(grep -E '^box +: ' "$log" | sed 's/  */ /g')
}
recap_count() { printf '%s\n' "$recap" | sed -n "s/.* $1=\([0-9]*\).*/\1/p"; }
settings_sum() { box sha256sum /etc/corvane/corvane.yaml | cut -d' ' -f1; }

echo "box-test: first run of the role"
inventory 4
roll first
if [ -z "$recap" ] || [ "$(recap_count failed)$(recap_count unreachable)" != 00 ]; then
  tail -n 30 "$log" >&2
  fail "the first run of the role failed: $recap (log: $log)"
  exit 1
fi
checks=$((checks + 1))
if [ "$(recap_count changed)" -gt 0 ] 2>/dev/null; then pass "first run changes the box ($recap)"; else
  fail "first run changed nothing: $recap (log: $log)"; fi
wait_for 30 playing '[abc]\.png \(4 s\) from PRIMARY' ||
  fail "the service does not play after the first run: $(show StatusText)"
expect "the service runs as" "corvane" "$(show User)"
expect "the service is enabled" "enabled" "$(box systemctl is-enabled corvane)"
expect "settings written by the role" "root:corvane 640" "$(box stat -c '%U:%G %a' /etc/corvane/corvane.yaml)"
first_invocation=$(invocation)

echo "box-test: second run, nothing changed"
roll second
expect "second run: the play recap" "box : ok=$(recap_count ok) changed=0 unreachable=0 failed=0" \
  "$(printf '%s\n' "$recap" | sed 's/ skipped=.*//')"
expect "second run: the service was not restarted" "$first_invocation" "$(invocation)"

echo "box-test: a changed setting"
inventory 3
roll changed
expect "changed setting: no task failed" "0" "$(recap_count failed)"
expect_match "changed setting lands" '^image_play_duration: 3$' "$(box cat /etc/corvane/corvane.yaml)"
changed_invocation=$(invocation)
checks=$((checks + 1))
if [ "$changed_invocation" != "$first_invocation" ]; then pass "changed setting restarts the service"; else
  fail "changed setting: the service kept invocation $first_invocation"; fi
wait_for 30 playing '[abc]\.png \(3 s\) from PRIMARY' ||
  fail "the service does not play with the new setting: $(show StatusText)"

echo "box-test: a bad value"
good_sum=$(settings_sum)
inventory 3 25:00-26:00
roll bad
expect "bad value: the run fails" "1" "$(recap_count failed)"
expect_match "bad value: corvane's message is shown" 'playing_time.*25:00-26:00|25:00-26:00.*playing_time' \
  "$(cat "$log")"
expect "bad value: the old settings stay" "$good_sum" "$(settings_sum)"
expect "bad value: the service was not restarted" "$changed_invocation" "$(invocation)"
expect "bad value: the service still runs" "active" "$(show ActiveState)"

echo "box-test: media removed"
inventory 3
rm "$media/main/b.png"
lines_before=$(box journalctl -q -u corvane -o cat _SYSTEMD_INVOCATION_ID="$changed_invocation" | wc -l)
roll removed
expect "media removed: the play recap" "box : ok=$(recap_count ok) changed=1 unreachable=0 failed=0" \
  "$(printf '%s\n' "$recap" | sed 's/ skipped=.*//')"
expect "media removed: the box's folder" "a.png c.png" "$(box ls /srv/corvane/media/main | tr '\n' ' ' | sed 's/ $//')"
expect "media removed: no restart" "$changed_invocation" "$(invocation)"
# The playlist follows: after the change is seen, a and c take turns and b
# never comes again.
journal_since() {
  box journalctl -q -u corvane -o cat _SYSTEMD_INVOCATION_ID="$changed_invocation" | tail -n +"$((lines_before + 1))"
}
follows() { journal_since | sed -n '/Changes detected in \/srv\/corvane\/media\/main\./,$p' | grep -c 'Playing' | grep -qv '^[0-3]$'; }
wait_for 30 follows || fail "media removed: the change was not followed: $(journal_since)"
played=$(journal_since | sed -n '/Changes detected in \/srv\/corvane\/media\/main\./,$p' |
  sed -n 's/.* Playing \/srv\/corvane\/media\/main\/\(.*\) for 3 seconds\./\1/p' | sort -u | tr '\n' ' ')
expect "media removed: what plays after the change" "a.png c.png " "$played"

echo "box-test: ansible-lint"
checks=$((checks + 1))
if (cd "$repo/deploy/ansible" && ip netns exec "$ns" ansible-lint --offline -q site.yml inventory.example.yml roles/corvane) \
  >"$run/lint.log" 2>&1 && [ ! -s "$run/lint.log" ]; then
  pass "ansible-lint, without a warning"
else
  fail "ansible-lint:
$(cat "$run/lint.log")"
fi

# --- The unit's promises ----------------------------------------------------------
# corvane's own lines of one run, without the time in front.
corvane_lines() {
  box journalctl -q -u corvane -o cat _SYSTEMD_INVOCATION_ID="$1" _COMM=corvane |
    sed 's/^\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\] //'
}
# systemd's own lines about the unit.
# systemd's own lines about the unit since the Unix time $1 (milliseconds).
manager_lines() { box journalctl -q -u corvane -o cat _PID=1 --since "@$(($1 / 1000))"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
watchdog_sec=$(seconds WatchdogUSec)
restart_sec=$(seconds RestartUSec)

echo "box-test: Type=notify"
# Started anew, the unit stays "activating" while corvane starts VLC and is
# "active" only once corvane has said READY=1, which it does when the first
# item plays: by then the journal holds that item's line.
box systemctl restart --no-block corvane
activating_seen=""
ready_state=""
for _ in $(seq 1 300); do
  state=$(box systemctl show -p ActiveState -p MainPID -p InvocationID corvane | sort | tr '\n' ' ')
  case $state in
    "ActiveState=activating InvocationID="?*" MainPID="[1-9]*) activating_seen=yes ;;
    "ActiveState=active "*)
      inv=$(printf '%s\n' "$state" | sed 's/.*InvocationID=\([^ ]*\).*/\1/')
      ready_state=$(corvane_lines "$inv" | grep -c '^Playing ')
      break
      ;;
  esac
  sleep 0.1
done
expect "the unit waits in activating while corvane starts" "yes" "$activating_seen"
expect "the unit is active only once an item plays" "1" "$ready_state"

echo "box-test: systemctl status"
wait_for 10 playing '[ac]\.png' || true
status=$(box systemctl status --no-pager corvane)
expect_match "systemctl status: running" '^ +Active: active \(running\) since ' "$status"
expect_match "systemctl status: what plays" \
  '^ +Status: "Playing [ac]\.png \(3 s\) from PRIMARY; next rebuild [0-2][0-9]:[0-5][0-9]"$' "$status"

echo "box-test: Restart= after VLC is killed"
old=$(invocation)
vlc_pid=$(box pgrep -u corvane -x vlc)
checks=$((checks + 1))
if [ -z "$vlc_pid" ]; then fail "no VLC of the user corvane runs in the box"; else
  pass "VLC runs as corvane (pid $vlc_pid)"
  # The groups that own the screens and the hardware decoders reach VLC.
  expect "VLC's groups for hardware decoding" "render
video" "$(box ps -o supgrp= -p "$vlc_pid" | tr ',' '\n' | grep -x -e video -e render | sort)"
  killed_at=$(now_ms)
  box kill -KILL "$vlc_pid"
  new_running() { [ "$(invocation)" != "$old" ] && [ "$(show MainPID)" != 0 ]; }
  if wait_for $((restart_sec + SLACK + 5)) new_running; then
    took=$(($(now_ms) - killed_at))
    pass "a new corvane starts $((took / 1000)).$((took % 1000 / 100)) s after VLC is killed (RestartSec=${restart_sec}s)"
  else
    fail "corvane was not started again after VLC was killed: $(box systemctl status --no-pager corvane)"
  fi
  expect "the run's last lines when VLC is killed" "VLC was closed.
Corvane stopped." "$(corvane_lines "$old" | tail -n 2)"
  expect "the fatal line is written once" "1" "$(corvane_lines "$old" | grep -cx 'VLC was closed\.')"
  if [ "$FAILURE_EXIT_STATUS" = 0 ]; then end_line='corvane.service: Deactivated successfully\.'; else
    end_line="corvane.service: Main process exited, code=exited, status=$FAILURE_EXIT_STATUS/"; fi
  expect_match "systemd sees the end (exit status $FAILURE_EXIT_STATUS)" "$end_line" "$(manager_lines "$killed_at")"
  wait_for 30 is_active || fail "the service is not active again after VLC was killed"
fi

echo "box-test: the watchdog (up to $((watchdog_sec + restart_sec + SLACK)) s)"
old=$(invocation)
main_pid=$(show MainPID)
wait_for 10 playing '' || true
stopped_at=$(now_ms)
box kill -STOP "$main_pid"
new_running() { [ "$(invocation)" != "$old" ] && [ "$(show MainPID)" != 0 ]; }
if wait_for $((watchdog_sec + restart_sec + SLACK)) new_running; then
  took=$(($(now_ms) - stopped_at))
  pass "a corvane stopped with SIGSTOP is killed and started again after $((took / 1000)).$((took % 1000 / 100)) s (WatchdogSec=${watchdog_sec}s, RestartSec=${restart_sec}s)"
else
  fail "the watchdog did not restart a stopped corvane within $((watchdog_sec + restart_sec + SLACK)) s: $(box systemctl status --no-pager corvane)"
fi
expect_match "systemd names the watchdog" "^corvane.service: Watchdog timeout \(limit ${watchdog_sec}s\)!$" \
  "$(manager_lines "$stopped_at")"
expect "no process of the stopped run is left" "" "$(box pgrep -P "$main_pid" 2>/dev/null; box ps -o pid= -p "$main_pid" 2>/dev/null)"
wait_for 30 is_active || fail "the service is not active again after the watchdog"

echo "box-test: the sandbox"
inside=$(box systemd-analyze security --no-pager corvane 2>&1 |
  sed -n 's/.*Overall exposure level for corvane.service: \([0-9.]*\).*/\1/p')
mkdir -p "$run/unpacked"
dpkg-deb -x "$deb" "$run/unpacked"
sed "s|^ExecStart=/usr/bin/corvane|ExecStart=$run/unpacked/usr/bin/corvane|" \
  "$run/unpacked/lib/systemd/system/corvane.service" >"$run/corvane.service"
offline=$(systemd-analyze security --offline=true --no-pager "$run/corvane.service" 2>&1 |
  sed -n 's/.*Overall exposure level for corvane.service: \([0-9.]*\).*/\1/p')
expect "exposure in the box ($inside) is the offline one" "$offline" "$inside"

echo "box-test: the secret"
expect "owner and mode of the secret" "$SECRET_STAT" "$(box stat -c '%U:%G %a' /etc/corvane/secret.env)"
checks=$((checks + 1))
if box grep -qx 'CORVANE_VLC_PASSWORD=[0-9a-f]\{48\}' /etc/corvane/secret.env; then
  pass "the box keeps its own random password"
else
  fail "the secret holds no random password"
fi

echo "box-test: the journal"
current=$(invocation)
lines=$(corvane_lines "$current")
expect "one start line per run" "1" "$(printf '%s\n' "$lines" | grep -c '^Corvane v.* started\.$')"
expect "no line written twice" "" "$(box journalctl -q -u corvane -o cat _SYSTEMD_INVOCATION_ID="$current" _COMM=corvane | uniq -d)"
# Each entry starts with its time, but journald cuts what corvane writes at
# each line break: the build of a playlist, one entry with a line per item,
# arrives as one journal line and one more per item, each of them a tab and
# the item's path, right after it and in order.
expect "every line is one whole event, or an item of the playlist before it" "" \
  "$(box journalctl -q -u corvane -o cat _SYSTEMD_INVOCATION_ID="$current" _COMM=corvane | awk '
    /^\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\] [^ ]/ { items = 0 }
    /^\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\] Playlist [A-Z]+ has been built from [0-9]+ source\(s\) and [0-9]+ file\(s\)\.$/ {
      items = 1; next }
    /^\t\/srv\/corvane\/media\/main\/[ac]\.png$/ && items { next }
    /^\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\] [^ ]/ { next }
    { print }')"
expect "the playlist's items follow its entry" "Playlist PRIMARY has been built from 1 source(s) and 2 file(s).
	/srv/corvane/media/main/a.png
	/srv/corvane/media/main/c.png" "$(printf '%s\n' "$lines" | grep -A2 '^Playlist PRIMARY has been built')"
expect_match "each item is one line" '^Playing /srv/corvane/media/main/[ac]\.png for 3 seconds\.$' "$lines"

echo "box-test: the play log"
# The role names the packaged play log; logrotate moves it away, and the
# next item's row starts a new file with its header.
play_log=/var/log/corvane/plays.csv
row_re='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}[+-][0-9]{2}:[0-9]{2},[^,]+,[0-9]+\.[0-9]{3},PRIMARY,/srv/corvane/media/main,/srv/corvane/media/main/[abc]\.png,(done|replaced|stopped|failed)$'
header="start,end,seconds,playlist,source,path,ended"
wait_for 20 box test -s "$play_log" || fail "corvane wrote no play log"
expect "the play log's folder" "corvane:corvane 750" "$(box stat -c '%U:%G %a' /var/log/corvane)"
expect "owner and mode of the play log" "corvane:corvane 640" "$(box stat -c '%U:%G %a' "$play_log")"
expect "the play log's header" "$header" "$(box head -n 1 "$play_log" | tr -d '\r')"
rows=$(box tail -n +2 "$play_log" | tr -d '\r')
expect "every row is a whole row of an item played" "" "$(printf '%s\n' "$rows" | grep -Ev "$row_re")"
expect_match "an item that played its time" ',done$' "$rows"
box logrotate -f /etc/logrotate.d/corvane >"$run/logrotate.log" 2>&1 ||
  fail "logrotate failed: $(cat "$run/logrotate.log")"
expect "logrotate moved the play log" "yes" "$(box test -f "$play_log.1.gz" && echo yes)"
wait_for 20 box test -s "$play_log" || fail "no new play log after the rotation"
expect "the new play log's header" "$header" "$(box head -n 1 "$play_log" | tr -d '\r')"
expect "the rotated play log's header" "$header" "$(box sh -c "zcat $play_log.1.gz | head -n 1" | tr -d '\r')"

echo "box-test: apt remove and purge"
wait_for 20 box test -f /var/lib/corvane/corvane.prom || fail "corvane wrote no metrics file"
box env DEBIAN_FRONTEND=noninteractive apt-get -qq remove -y corvane >"$run/remove.log" 2>&1 ||
  fail "apt remove failed: $(cat "$run/remove.log")"
expect "after remove: the service" "inactive" "$(box systemctl is-active corvane)"
expect "after remove: no process of the user corvane" "" "$(box pgrep -u corvane)"
for path in $REMOVE_KEEPS; do
  expect "remove keeps $path" "yes" "$(box test -e "$path" && echo yes)"
done
for path in $REMOVE_REMOVES /var/lib/corvane/corvane.prom; do
  expect "remove removes $path" "" "$(box test -e "$path" && echo yes)"
done
box env DEBIAN_FRONTEND=noninteractive apt-get -qq purge -y corvane >"$run/purge.log" 2>&1 ||
  fail "apt purge failed: $(cat "$run/purge.log")"
for path in $PURGE_REMOVES; do
  expect "purge removes $path" "" "$(box test -e "$path" && echo yes)"
done
for path in $PURGE_KEEPS; do
  expect "purge keeps $path" "yes" "$(box test -e "$path" && echo yes)"
done
expect "the user corvane stays" "corvane" "$(box getent passwd corvane | cut -d: -f1)"

box journalctl -q --no-pager >"$run/journal.log" 2>&1
echo "box-test: the stage took $(($(date +%s) - started)) s"
echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]

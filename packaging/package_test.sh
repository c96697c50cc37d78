#!/bin/sh
# Builds the Debian package of a packaged build and checks it: its files,
# control fields, conffiles and maintainer scripts, its systemd units, its
# alert rules (with promtool, of Debian's package prometheus), and that its
# program looks for corvane.yaml beside itself.
#
# Usage: package_test.sh BUILD/CPackConfig.cmake BUILD/corvane
# Needs dpkg-deb and cpack; the maintainer scripts are run (as root, in a
# mount namespace of their own, so the machine's users and folders stay as
# they are) only where unshare works, and are skipped with a note otherwise.
set -eu

cpack_config=$1
built_program=$2
packaging_dir=$(cd "$(dirname "$0")" && pwd -P)

failures=0
checks=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect NAME EXPECTED ACTUAL
expect() {
  checks=$((checks + 1))
  if [ "$2" != "$3" ]; then
    fail "$1
  expected: $(printf '%s' "$2" | sed '2,$s/^/            /')
  actual:   $(printf '%s' "$3" | sed '2,$s/^/            /')"
  fi
}
# expect_match NAME EXTENDED-REGEX ACTUAL (whole text, one line)
expect_match() {
  checks=$((checks + 1))
  if ! printf '%s\n' "$3" | grep -Eqx -- "$2" || [ "$(printf '%s\n' "$3" | wc -l)" -ne 1 ]; then
    fail "$1
  expected one line matching: $2
  actual: $3"
  fi
}

[ -x "$built_program" ] || { echo "The packaged build has no program at $built_program: build it first." >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-package.XXXXXX")
work=$(cd "$work" && pwd -P)
trap 'rm -rf "$work"' EXIT INT TERM

# --- Build the package ------------------------------------------------------
if ! cpack --config "$cpack_config" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "cpack failed." >&2
  exit 1
fi
set -- "$work"/out/*.deb
deb=$1
mkdir "$work/root" "$work/control"
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"
program=$work/root/usr/bin/corvane

# The package is for the machine its program was built for, which need not
# be this one (a cross build): the architecture comes from the program.
machine=$(LC_ALL=C readelf -h "$program" 2>/dev/null | sed -n 's/^ *Machine: *//p')
case $machine in
  *X86-64) arch=amd64 ;;
  AArch64) arch=arm64 ;;
  *) echo "The package's program is for a machine this test does not know: '$machine'" >&2; exit 1 ;;
esac
multiarch=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
expect "package files made" "$work/out/corvane_$(dpkg-deb -f "$deb" Version)_$arch.deb" "$*"

# --- Files ------------------------------------------------------------------
expect "files of the package" "./etc/corvane/corvane.yaml
./etc/logrotate.d/corvane
./lib/systemd/system/corvane.service
./usr/bin/corvane
./usr/lib/systemd/user/corvane.service
./usr/share/doc/corvane/examples/corvane-alerts.yml
./usr/share/doc/corvane/examples/corvane-desktop.yaml" \
  "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"

modes=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort -k3)
expect "modes and owners of the files" "-rw-r--r-- root/root ./etc/corvane/corvane.yaml
-rw-r--r-- root/root ./etc/logrotate.d/corvane
-rw-r--r-- root/root ./lib/systemd/system/corvane.service
-rwxr-xr-x root/root ./usr/bin/corvane
-rw-r--r-- root/root ./usr/lib/systemd/user/corvane.service
-rw-r--r-- root/root ./usr/share/doc/corvane/examples/corvane-alerts.yml
-rw-r--r-- root/root ./usr/share/doc/corvane/examples/corvane-desktop.yaml" "$modes"

# --- Control fields ---------------------------------------------------------
expect "Package" "corvane" "$(dpkg-deb -f "$deb" Package)"
expect "Architecture" "$arch" "$(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
depends_names=$(printf '%s\n' "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | sed '/^$/d' | sort -u)
for name in vlc-bin vlc-plugin-base adduser libc6 libstdc++6; do
  checks=$((checks + 1))
  printf '%s\n' "$depends_names" | grep -qx -- "$name" || fail "Depends lacks $name: $depends"
done

# Every library the program loads must come from a package that Depends names.
# The libraries are looked for in the folders of the package's architecture
# (ldconfig knows only this machine's), and their packages are asked about
# for that architecture, as both may be installed.
needed=$(LC_ALL=C readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
[ -n "$needed" ] || fail "readelf found no libraries in $program"
for soname in $needed; do
  checks=$((checks + 1))
  path=""
  for dir in "/lib/$multiarch" "/usr/lib/$multiarch" /lib /lib64 /usr/lib; do
    [ -e "$dir/$soname" ] && { path=$dir/$soname; break; }
  done
  if [ -z "$path" ]; then
    fail "library $soname of the program is not installed for $arch"
    continue
  fi
  owner=""
  for candidate in "$path" "$(readlink -f "$path")" "/usr$path" "${path#/usr}"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | sed 's/[:,].*//') && [ -n "$owner" ] && break
  done
  # The library's shlibs may name a virtual package that its owner provides.
  # With a second architecture installed, the owner is asked about for the
  # package's own.
  names="$owner $(dpkg-query -W -f='${Provides}' "$owner:$arch" 2>/dev/null | tr ',' '\n' | sed 's/(.*//')"
  found=""
  for name in $names; do
    printf '%s\n' "$depends_names" | grep -qx -- "$name" && found=$name
  done
  if [ -z "$owner" ]; then
    fail "no package owns $path ($soname)"
  elif [ -z "$found" ]; then
    fail "Depends names neither $owner, which holds $soname, nor what it provides: $depends"
  fi
done

# --- Conffiles and maintainer scripts ---------------------------------------
expect "conffiles" "/etc/corvane/corvane.yaml
/etc/logrotate.d/corvane" "$(cat "$work/control/conffiles" 2>/dev/null)"
for script in postinst prerm postrm; do
  checks=$((checks + 1))
  if [ ! -f "$work/control/$script" ]; then
    fail "maintainer script $script is missing"
  elif [ ! -x "$work/control/$script" ]; then
    fail "maintainer script $script is not executable"
  elif ! sh -n "$work/control/$script"; then
    fail "maintainer script $script is not valid sh"
  fi
done

# --- systemd units ----------------------------------------------------------
unit_value() { sed -n "s/^$2=//p" "$1"; }
system_unit=$work/root/lib/systemd/system/corvane.service
user_unit=$work/root/usr/lib/systemd/user/corvane.service
for key_value in "ExecStart=/usr/bin/corvane" "User=corvane" \
  "Environment=CORVANE_YAML=/etc/corvane/corvane.yaml" "Restart=always" \
  "Type=notify" "WatchdogSec=30" "EnvironmentFile=-/etc/corvane/secret.env" \
  "ProtectProc=invisible" "CapabilityBoundingSet=" "SystemCallFilter=@system-service" \
  "KillMode=control-group" "KillSignal=SIGTERM" "NoNewPrivileges=yes" "PrivateTmp=yes" \
  "LogsDirectory=corvane" "SupplementaryGroups=video render" \
  "RestartPreventExitStatus=2" "SuccessExitStatus=130" "StartLimitIntervalSec=0" \
  "WantedBy=multi-user.target"; do
  expect "system unit ${key_value%%=*}" "${key_value#*=}" "$(unit_value "$system_unit" "${key_value%%=*}")"
done
for key_value in "ExecStart=/usr/bin/corvane" "Environment=CORVANE_YAML=%E/corvane/corvane.yaml" \
  "EnvironmentFile=-%E/corvane/secret.env" "Restart=always" "RestartPreventExitStatus=2" \
  "SuccessExitStatus=130" "StartLimitIntervalSec=0" "KillMode=control-group" \
  "WantedBy=graphical-session.target"; do
  expect "user unit ${key_value%%=*}" "${key_value#*=}" "$(unit_value "$user_unit" "${key_value%%=*}")"
done
expect "user unit User" "" "$(unit_value "$user_unit" User)"
# Screens, sound cards and the devices that decode video in hardware.
expect "system unit DevicePolicy" "closed" "$(unit_value "$system_unit" DevicePolicy)"
expect "system unit DeviceAllow" "char-drm rw
char-fb rw
char-alsa rw
char-video4linux rw
char-media rw
char-dma_heap rw
char-nvidia* rw
char-cec rw
char-vchiq rw" "$(unit_value "$system_unit" DeviceAllow)"
# The play log: named by the packaged settings, rotated by logrotate.
expect "packaged settings play_log" "play_log: /var/log/corvane/plays.csv" \
  "$(grep '^play_log:' "$work/root/etc/corvane/corvane.yaml")"
logrotate_file=$work/root/etc/logrotate.d/corvane
for directive in "/var/log/corvane/plays.csv {" "su corvane corvane" monthly "rotate 24" compress; do
  checks=$((checks + 1))
  grep -qxF "$(printf '\t%s' "$directive")" "$logrotate_file" || grep -qxF "$directive" "$logrotate_file" ||
    fail "the logrotate file lacks: $directive"
done
if command -v logrotate >/dev/null 2>&1; then
  checks=$((checks + 1))
  # Debug mode reads the file and rotates nothing. Where the package has
  # not been installed, its user is not there to switch to: the file is
  # read with root in that place.
  checked_logrotate=$logrotate_file
  if ! getent passwd corvane >/dev/null 2>&1; then
    checked_logrotate=$work/logrotate.conf
    sed 's/^\([[:space:]]*su\) corvane corvane$/\1 root root/' "$logrotate_file" >"$checked_logrotate"
  fi
  if ! out=$(logrotate -d -s "$work/logrotate.state" "$checked_logrotate" 2>&1) ||
    printf '%s\n' "$out" | grep -qi '^error'; then
    fail "logrotate -d of the logrotate file:
$out"
  fi
fi
if command -v systemd-analyze >/dev/null 2>&1; then
  # verify wants the program at its installed path: check a copy of each unit
  # that names the extracted program instead.
  for unit in "$system_unit" "$user_unit"; do
    checks=$((checks + 1))
    mkdir -p "$work/verify"
    sed "s|^ExecStart=/usr/bin/corvane|ExecStart=$program|" "$unit" >"$work/verify/corvane.service"
    scope=--system
    [ "$unit" = "$user_unit" ] && scope=--user
    # The user manager that verify sets up wants a runtime folder.
    mkdir -p -m 0700 "$work/runtime"
    if ! XDG_RUNTIME_DIR=$work/runtime systemd-analyze $scope verify "$work/verify/corvane.service" \
      >"$work/verify.log" 2>&1 ||
      [ -s "$work/verify.log" ]; then
      fail "systemd-analyze $scope verify of $unit:
$(cat "$work/verify.log")"
    fi
  done
  # The system unit's sandbox, as systemd rates it: 2.0 or less.
  checks=$((checks + 1))
  sed "s|^ExecStart=/usr/bin/corvane|ExecStart=$program|" "$system_unit" >"$work/verify/corvane.service"
  exposure=$(systemd-analyze security --offline=true "$work/verify/corvane.service" 2>&1 |
    sed -n 's/.*Overall exposure level for corvane.service: \([0-9.]*\).*/\1/p')
  if [ -z "$exposure" ]; then
    fail "systemd-analyze security gave no exposure level for the system unit"
  elif ! awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }'; then
    fail "exposure level of the system unit is $exposure, above 2.0"
  else
    echo "exposure level of the system unit: $exposure"
  fi
else
  echo "NOTE: systemd-analyze not found; the units were not verified." >&2
fi

# --- Alert rules ------------------------------------------------------------
# The rules the package ships load in Prometheus, and each alert fires and
# stays quiet as its cases say.
alerts=$work/root/usr/share/doc/corvane/examples/corvane-alerts.yml
if command -v promtool >/dev/null 2>&1; then
  mkdir "$work/alerts"
  cp "$alerts" "$packaging_dir/corvane-alerts_test.yml" "$work/alerts/"
  checks=$((checks + 1))
  if promtool check rules "$work/alerts/corvane-alerts.yml" >"$work/promtool.log" 2>&1; then
    echo "promtool check rules: $(grep -o 'SUCCESS.*' "$work/promtool.log")"
  else
    fail "promtool check rules of the alert rules:
$(cat "$work/promtool.log")"
  fi
  checks=$((checks + 1))
  if (cd "$work/alerts" && promtool test rules corvane-alerts_test.yml) >"$work/promtool.log" 2>&1; then
    echo "promtool test rules: $(grep -c '^  - name:' "$packaging_dir/corvane-alerts_test.yml") groups of cases pass"
  else
    fail "promtool test rules of the alert rules:
$(cat "$work/promtool.log")"
  fi
else
  checks=$((checks + 1))
  fail "promtool not found (Debian's package prometheus, which scripts/install-deps.sh installs): the alert rules were not checked"
fi

# --- The program --------------------------------------------------------------
# run DIR ASSIGNMENT [ARG...]: runs the program copied to DIR, with
# CORVANE_YAML unset unless ASSIGNMENT (VAR=VALUE, or empty) sets it, from a
# working folder that holds a corvane.yaml which must never be read; sets
# out, err and status.
mkdir "$work/cwd"
printf 'sources:\n  - path: %s/read-from-the-working-folder\n' "$work" >"$work/cwd/corvane.yaml"
run() {
  dir=$1
  assignment=$2
  shift 2
  status=0
  (cd "$work/cwd" && env -u CORVANE_YAML ${assignment:+"$assignment"} "$dir/corvane" "$@" \
    >"$work/out.txt" 2>"$work/err.txt") || status=$?
  out=$(cat "$work/out.txt")
  err=$(cat "$work/err.txt")
}
time_re='\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\]'

mkdir "$work/app"
cp "$program" "$work/app/corvane"

# Settings beside the program whose first check fails: one line without a
# trace, since the packaged build has debug off by default.
printf 'sources: []\n' >"$work/app/corvane.yaml"
run "$work/app" ""
expect "exit status with no sources" 1 "$status"
expect_match "log with no sources" "$time_re Please define at least one source in the configuration file\\." "$err"
expect "output with no sources" "" "$out"
run "$work/app" CORVANE_YAML=
expect "exit status with no sources, CORVANE_YAML empty" 1 "$status"
expect_match "log with no sources, CORVANE_YAML empty" \
  "$time_re Please define at least one source in the configuration file\\." "$err"

# Settings beside the program that leave VLC's password at the built-in word:
# refused, with the way to set one; the environment's password will do.
mkdir "$work/media"
: >"$work/vlc"
printf 'sources:\n  - path: %s/media\nvlc:\n  path: %s/vlc\n' "$work" "$work" >"$work/app/corvane.yaml"
run "$work/app" "" --check
expect "exit status with the built-in password" 1 "$status"
expect_match "log with the built-in password" \
  "$time_re VLC's web interface would have the built-in password, which anyone can look up: set a password of your own as vlc\\.password in the settings, or in the environment variable CORVANE_VLC_PASSWORD\\." \
  "$err"
run "$work/app" CORVANE_VLC_PASSWORD=from-the-environment --check
expect "exit status of --check with a password from the environment" 0 "$status"
expect "output of --check" "regular $work/media; all day; 0 files; dated for today: none; skipped: none" "$out"

# Valid settings beside the program: the version option answers, and it is the
# package's version.
printf '  password: an-own-one\n' >>"$work/app/corvane.yaml"
run "$work/app" "" --version
expect "exit status of --version" 0 "$status"
expect "--version is the package's version" "$(dpkg-deb -f "$deb" Version)" "$out"

# No settings beside the program: the search names that one folder only.
rm "$work/app/corvane.yaml"
run "$work/app" ""
expect "exit status with no settings file" 1 "$status"
expect "fatal form with no settings file" "CRITICAL:root:" "$(printf '%s\n' "$err" | head -n 1 | cut -c1-14)"
last_line=$(printf '%s\n' "$err" | tail -n 1)
expect "message with no settings file" \
  "Cannot find the configuration file corvane.yaml in any of these places: $work/app." \
  "${last_line#*: }"
checks=$((checks + 1))
case $err in *"$work/cwd"*) fail "the not-found message names the working folder: $err" ;; esac

# --- Example settings and maintainer scripts in a private mount namespace -----
if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
  mkdir "$work/etc" "$work/srv" "$work/var-lib" "$work/var-log"
  cp -a /etc/. "$work/etc/"
  # The example settings file: it reads as debug off and names the media
  # folder, which the maintainer scripts make.
  unshare -m --propagation private sh -eu -c '
    work=$1
    mount --bind "$work/etc" /etc
    mount --bind "$work/srv" /srv
    mount --bind "$work/var-lib" /var/lib
    mount --bind "$work/var-log" /var/log
    cd /
    status=0
    env -u CORVANE_YAML CORVANE_YAML="$work/root/etc/corvane/corvane.yaml" \
      "$work/root/usr/bin/corvane" 2>"$work/example-before.txt" || status=$?
    echo "$status" >>"$work/example-before.txt"
    # What dpkg unpacks before postinst runs.
    mkdir -p /etc/corvane
    cp "$work/root/etc/corvane/corvane.yaml" /etc/corvane/
    sh "$work/control/postinst" configure ""
    cp /etc/corvane/secret.env "$work/secret-first.txt"
    sh "$work/control/postinst" configure ""
    getent passwd corvane >"$work/passwd.txt"
    id -gn corvane >"$work/group.txt"
    getent group video render | cut -d: -f1 >"$work/groups.txt"
    stat -c "%U:%G %a" /var/lib/corvane /srv/corvane/media >"$work/stat.txt"
    stat -c "%n %U:%G %a" /etc/corvane/secret.env /etc/corvane/corvane.yaml >"$work/etc-stat.txt"
    # The administrator chose another owner and mode: a configure again and
    # an upgrade keep them.
    chown root:root /etc/corvane/corvane.yaml
    chmod 0600 /etc/corvane/corvane.yaml
    sh "$work/control/postinst" configure ""
    sh "$work/control/postinst" configure 0.0.1
    stat -c "%n %U:%G %a" /etc/corvane/corvane.yaml >"$work/etc-stat-chosen.txt"
    # An upgrade that unpacks the settings afresh (as the package has them)
    # leaves them so too.
    cp "$work/root/etc/corvane/corvane.yaml" /etc/corvane/
    chmod 0644 /etc/corvane/corvane.yaml
    sh "$work/control/postinst" configure 0.0.1
    cp /etc/corvane/secret.env "$work/secret-upgraded.txt"
    stat -c "%n %U:%G %a" /etc/corvane/secret.env /etc/corvane/corvane.yaml >"$work/etc-stat-upgraded.txt"
    # A secret as earlier packages made it, which the group corvane could
    # read: an upgrade makes it root'"'"'s alone and keeps its password. An
    # owner and mode the administrator sets afterwards stay.
    {
      echo "# Password of VLC'"'"'s web interface, made at install; it replaces"
      echo "# vlc.password of corvane.yaml. Readable by root and the group corvane."
      echo "CORVANE_VLC_PASSWORD=0123456789abcdef"
    } >/etc/corvane/secret.env
    chown root:corvane /etc/corvane/secret.env
    chmod 0640 /etc/corvane/secret.env
    sh "$work/control/postinst" configure 0.3.2
    stat -c "%n %U:%G %a" /etc/corvane/secret.env >"$work/secret-migrated-stat.txt"
    cp /etc/corvane/secret.env "$work/secret-migrated.txt"
    chown root:corvane /etc/corvane/secret.env
    chmod 0640 /etc/corvane/secret.env
    sh "$work/control/postinst" configure 0.3.2
    stat -c "%n %U:%G %a" /etc/corvane/secret.env >"$work/secret-chosen-stat.txt"
    ls -A /etc/corvane >"$work/etc-files.txt"
    # Metrics files: the one the settings name and the one the README
    # suggests go on remove; the file of another program stays.
    mkdir -p /var/lib/prometheus/node-exporter /srv/metrics
    printf "corvane_up 0\n" >/var/lib/prometheus/node-exporter/corvane.prom
    printf "corvane_up 0\n" >"/srv/metrics/box one.prom"
    printf "apt_upgrades_pending 0\n" >/var/lib/prometheus/node-exporter/apt.prom
    printf "metrics_file: \"/srv/metrics/box one.prom\"  # for the fleet\n" >>/etc/corvane/corvane.yaml
    # The play log as the service writes it (systemd makes its folder), one
    # month of it rotated.
    mkdir -p /var/log/corvane
    printf "start,end,seconds,playlist,source,path,ended\r\n" >/var/log/corvane/plays.csv
    printf "rotated\n" | gzip >/var/log/corvane/plays.csv.1.gz
    sh "$work/control/prerm" remove
    sh "$work/control/postrm" remove
    [ -d /srv/corvane/media ] && echo kept >"$work/after-remove.txt"
    ls -A /var/log/corvane >"$work/logs-after-remove.txt"
    ls -A /var/lib/prometheus/node-exporter /srv/metrics >"$work/metrics-after-remove.txt"
    sh "$work/control/postrm" purge
    ls -A /var/lib /srv >"$work/after-purge.txt"
    ls -A /var/log >"$work/logs-after-purge.txt"
    if [ -e /etc/corvane/secret.env ]; then echo kept >"$work/secret-after-purge.txt"; fi
    # Neither a link nor a file that corvane did not write is removed.
    printf "corvane_up 0\n" >/srv/metrics/target.prom
    ln -s /srv/metrics/target.prom /var/lib/prometheus/node-exporter/corvane.prom
    printf "metrics_file: /srv/metrics/notes.prom\n" >>/etc/corvane/corvane.yaml
    printf "notes\n" >/srv/metrics/notes.prom
    sh "$work/control/postrm" remove
    ls -A /var/lib/prometheus/node-exporter /srv/metrics >"$work/metrics-kept.txt"

    # A first install onto settings whose owner and mode the administrator
    # set with dpkg-statoverride (dpkg applies it as it unpacks), then onto
    # settings that are a link: postinst changes neither.
    rm -rf /etc/corvane /var/lib/corvane
    mkdir -p /etc/corvane /var/lib/dpkg
    cp "$work/root/etc/corvane/corvane.yaml" /etc/corvane/
    dpkg-statoverride --add root root 0644 /etc/corvane/corvane.yaml
    sh "$work/control/postinst" configure ""
    stat -c "%n %U:%G %a" /etc/corvane/corvane.yaml >"$work/etc-stat-override.txt"
    dpkg-statoverride --remove /etc/corvane/corvane.yaml
    mv /etc/corvane/corvane.yaml /srv/settings.yaml
    ln -s /srv/settings.yaml /etc/corvane/corvane.yaml
    sh "$work/control/postinst" configure ""
    stat -c "%n %U:%G %a" /srv/settings.yaml >"$work/etc-stat-link.txt"
  ' sh "$work" || fail "the maintainer scripts failed"
  example=$(sed '$d' "$work/example-before.txt")
  expect_match "example settings before the install" \
    "$time_re The source path is not a directory: /srv/corvane/media\\." "$example"
  expect "exit status of the example settings" 1 "$(tail -n 1 "$work/example-before.txt")"
  expect "user made by postinst" "/var/lib/corvane:/usr/sbin/nologin" \
    "$(cut -d: -f6,7 "$work/passwd.txt")"
  expect "group of the user" "corvane" "$(cat "$work/group.txt")"
  expect "groups the unit runs with" "video
render" "$(cat "$work/groups.txt")"
  expect "home and media folders" "corvane:corvane 750
root:corvane 2775" "$(cat "$work/stat.txt")"
  # The password itself is never printed, not even when a check fails.
  checks=$((checks + 1))
  if [ "$(grep -c '^CORVANE_VLC_PASSWORD=[0-9a-f]\{48\}$' "$work/secret-first.txt")" -ne 1 ] ||
    [ "$(grep -vc '^#' "$work/secret-first.txt")" -ne 1 ]; then
    fail "the secret is not one random password with comments: $(sed 's/=.*/=.../' "$work/secret-first.txt")"
  fi
  expect "the secret is kept by a second configure and an upgrade" \
    "$(sha256sum <"$work/secret-first.txt")" "$(sha256sum <"$work/secret-upgraded.txt")"
  expect "modes of the secret and the settings" "/etc/corvane/secret.env root:root 600
/etc/corvane/corvane.yaml root:corvane 640" "$(cat "$work/etc-stat.txt")"
  expect "the settings' owner and mode chosen after the install are kept" \
    "/etc/corvane/corvane.yaml root:root 600" "$(cat "$work/etc-stat-chosen.txt")"
  expect "modes of the secret and the settings after an upgrade" "/etc/corvane/secret.env root:root 600
/etc/corvane/corvane.yaml root:root 644" "$(cat "$work/etc-stat-upgraded.txt")"
  expect "an upgrade makes an earlier package's secret root's alone" \
    "/etc/corvane/secret.env root:root 600" "$(cat "$work/secret-migrated-stat.txt" 2>/dev/null)"
  expect "the password and comments of the secret after that upgrade" \
    "# Password of VLC's web interface, made at install; it replaces
# vlc.password of corvane.yaml. Readable by root only.
CORVANE_VLC_PASSWORD=0123456789abcdef" "$(cat "$work/secret-migrated.txt" 2>/dev/null)"
  expect "the secret's owner and mode chosen after that are kept" \
    "/etc/corvane/secret.env root:corvane 640" "$(cat "$work/secret-chosen-stat.txt" 2>/dev/null)"
  expect "a first install keeps the settings' statoverride" "/etc/corvane/corvane.yaml root:root 644" \
    "$(cat "$work/etc-stat-override.txt" 2>/dev/null)"
  expect "a first install does not follow a link" "/srv/settings.yaml root:root 644" \
    "$(cat "$work/etc-stat-link.txt" 2>/dev/null)"
  expect "metrics files after remove" "/srv/metrics:

/var/lib/prometheus/node-exporter:
apt.prom" "$(cat "$work/metrics-after-remove.txt" 2>/dev/null)"
  expect "metrics files that remove keeps" "/srv/metrics:
notes.prom
target.prom

/var/lib/prometheus/node-exporter:
apt.prom
corvane.prom" "$(cat "$work/metrics-kept.txt" 2>/dev/null)"
  expect "no temporary file left in /etc/corvane" "corvane.yaml
secret.env" "$(cat "$work/etc-files.txt")"
  expect "secret removed on purge" "" "$(cat "$work/secret-after-purge.txt" 2>/dev/null)"
  expect "media folder kept on remove" "kept" "$(cat "$work/after-remove.txt" 2>/dev/null)"
  expect "play logs kept on remove" "plays.csv
plays.csv.1.gz" "$(cat "$work/logs-after-remove.txt" 2>/dev/null)"
  expect "play logs removed on purge" "" "$(cat "$work/logs-after-purge.txt" 2>/dev/null)"
  expect "what purge leaves" "/srv:
metrics
/var/lib:
prometheus" "$(grep -v '^$' "$work/after-purge.txt")"
else
  echo "NOTE: not root or no mount namespaces; the maintainer scripts and example settings were not run." >&2
fi

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]

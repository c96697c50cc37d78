#!/bin/sh
# Starts VLC with the given arguments, as an unprivileged user when run as
# root (VLC refuses to run as root). Give this script to corvane as the VLC
# path (vlc: path) on machines where corvane runs as root, such as CI.
#
# Because the script ends in exec, its process id becomes VLC's, so
# corvane's watch of the process it started sees VLC's end.
#
# CORVANE_VLC_BIN names the VLC program (default /usr/bin/vlc).
# CORVANE_VLC_USER names the user VLC runs as under root (default nobody).
# Media that VLC is to play must be readable by that user: every folder on
# the path searchable by others, the files readable by others.
set -eu

vlc=${CORVANE_VLC_BIN:-/usr/bin/vlc}

if [ "$(id -u)" -ne 0 ]; then
  exec "$vlc" "$@"
fi

user=${CORVANE_VLC_USER:-nobody}
group=$(id -g "$user")

# VLC writes its settings and caches under HOME; the user's own home (for
# nobody, /nonexistent) is not writable.
home=$(mktemp -d "${TMPDIR:-/tmp}/vlc-home.XXXXXX")
chown "$user:$group" "$home"
export HOME="$home"
# exec leaves no shell to clean up after VLC: a watcher that holds none of
# VLC's streams removes the folder once this process id, VLC's, has ended.
# It runs in a session of its own, so that ending VLC's process group (as
# corvane's tests do) does not end it too.
setsid -f sh -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; rm -rf "$2"' \
  watcher "$$" "$home" </dev/null >/dev/null 2>&1

# Leftovers of root's session would point VLC at root's folders and buses.
for name in $(env | sed -n 's/^\(XDG_[A-Za-z0-9_]*\)=.*/\1/p'); do
  unset "$name"
done
unset DBUS_SESSION_BUS_ADDRESS DISPLAY

exec setpriv --reuid="$user" --regid="$group" --clear-groups -- "$vlc" "$@"

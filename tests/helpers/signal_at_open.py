#!/usr/bin/env python3
"""Sends a signal to a process at the moment a file is first opened.

Usage: signal_at_open.py FILE SIGNAL PID_FILE [SECONDS [HOLD]]

Holds every open of FILE (fanotify's permission events: needs root) until
it has answered it; at the first one it sends SIGNAL (a name, e.g. INT) to
the process whose id PID_FILE holds, then lets the open go on. So the
signal arrives while that process is known to be at the open, say in its
start-up. Prints "ready" once it watches, "sent" once it has sent the
signal; answers opens for SECONDS (default 60) and then ends.

With HOLD (seconds), the first read of FILE after the signal is also held,
for that long: a process that takes the signal on a thread of its own
(Wine's console interrupt, which Wine's own server may open the file for)
has taken it by the time its start-up goes on. Exits 2 when fanotify
cannot be used here.
"""
import ctypes
import os
import select
import signal
import struct
import sys
import time

FAN_CLOEXEC = 0x1
FAN_CLASS_CONTENT = 0x4
FAN_MARK_ADD = 0x1
FAN_OPEN_PERM = 0x10000
FAN_ACCESS_PERM = 0x20000
FAN_ALLOW = 0x1
AT_FDCWD = -100
EVENT = struct.Struct("=IBBHQii")  # fanotify_event_metadata


def read_pid(pid_file):
    # The starter may write the file just after the process began.
    for _ in range(100):
        try:
            with open(pid_file) as f:
                return int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            time.sleep(0.05)
    raise SystemExit("no process id in " + pid_file)


def main():
    path, name, pid_file = sys.argv[1:4]
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 60
    hold = float(sys.argv[5]) if len(sys.argv) > 5 else 0
    mask = FAN_OPEN_PERM | (FAN_ACCESS_PERM if hold > 0 else 0)
    number = getattr(signal, "SIG" + name)
    libc = ctypes.CDLL(None, use_errno=True)
    libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int,
                                   ctypes.c_char_p]
    fd = libc.fanotify_init(FAN_CLOEXEC | FAN_CLASS_CONTENT, os.O_RDONLY)
    if fd < 0 or libc.fanotify_mark(fd, FAN_MARK_ADD, mask, AT_FDCWD, os.fsencode(path)) != 0:
        print("fanotify:", os.strerror(ctypes.get_errno()), file=sys.stderr, flush=True)
        return 2
    print("ready", flush=True)
    sent = False
    held = False
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not select.select([fd], [], [], 0.2)[0]:
            continue
        data = os.read(fd, 4096)
        offset = 0
        while offset + EVENT.size <= len(data):
            length, _, _, _, event_mask, event_fd, _ = EVENT.unpack_from(data, offset)
            offset += length
            if not sent and event_mask & FAN_OPEN_PERM:
                os.kill(read_pid(pid_file), number)
                sent = True
                print("sent", flush=True)
            elif sent and not held and event_mask & FAN_ACCESS_PERM:
                time.sleep(hold)
                held = True
            os.write(fd, struct.pack("=iI", event_fd, FAN_ALLOW))
            os.close(event_fd)
    return 0


if __name__ == "__main__":
    sys.exit(main())

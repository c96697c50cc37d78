#!/usr/bin/env python3
"""What the screen shows when corvane switches from one item to the next.

Runs the real corvane against the real VLC under Xvfb, with a pixel sampler
(bench/switch_sampler.c, built here with cc) reading a row of VLC's window
at tens of kHz, and prints for each kind of switch (clip to clip, clip to
still and still to clip; a fixed play time and the item's own length; VLC's
default video output and --vout xcb_x11) over SWITCHES switches each:

  gap       A's last new picture to B's first (median / p90, ms); a still's
            last picture is its first, so after a still it is B's first
            picture less the still's first picture and its play time
  black     switches that showed black, and the median black time (ms)
  other     time neither a picture nor black (a window being redrawn)
  replayed  switches that showed A's start again, and the median time from
            the restart to B's first picture (ms)
  cut end   own-length clips only: switches that left out the end of A, and
            the median time left out (ms)

The media are made with ffmpeg: 320x240 (or SIZE) clips of CLIP_SECONDS at 25 frames
a second and a still, each of one solid colour, with the frame number drawn
as black and white blocks. VLC runs through scripts/vlc-wrapper.sh (as
nobody under root), with DISPLAY set by a small starter given to the
wrapper as CORVANE_VLC_BIN, since the wrapper clears DISPLAY.

Usage: bench/switch_bench.py [CORVANE...] [--switches N] [--jobs J]
                             [--outputs default,xcb_x11] [--kinds clips,still]
                             [--timings fixed,own] [--size 320x240] [--keep]
  CORVANE defaults to build/release/corvane; with several, each row runs
  for each of them in turn and a table is printed for each. The word "vlc"
  in place of a program runs VLC alone, with the folder's files on its
  command line and --loop, so that it moves on by itself at each end: the
  floor of a switch on this machine, with nothing driving VLC (own play
  time only). J runs (each
  its own Xvfb, VLC and corvane) go at once (default 2: about five minutes
  for one program). VLC's default output draws in software here and is
  slowed by any load on the machine: compare programs in one call.
Needs Xvfb (xvfb), ffmpeg, cc with the XCB headers (libxcb1-dev) and VLC's
X11 outputs (vlc-plugin-video-output); scripts/install-deps.sh installs them.
"""

import argparse
import concurrent.futures
import math
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FPS = 25
CLIP_SECONDS = 2
FIXED_SECONDS = 1
# A still's image_play_duration: as long as a clip, so that a still between
# clips that play for their own length is handed to VLC ahead like them.
IMAGE_SECONDS = 2
FRAMES = FPS * CLIP_SECONDS
FRAME_MS = 1000 / FPS

# name: (colour as red, green, blue; is a still)
MEDIA = {
    "1-red.mp4": ((192, 48, 48), False),
    "2-green.mp4": ((48, 160, 48), False),
    "2-blue.png": ((48, 64, 192), True),
}
KINDS = {
    "clips": ["1-red.mp4", "2-green.mp4"],
    "still": ["1-red.mp4", "2-blue.png"],
}
# Colours further than this from every item's (sum of channel differences)
# are no picture of ours.
COLOUR_TOLERANCE = 120
# Given in place of a program: VLC alone plays the folder through.
VLC_ALONE = "vlc"
# Set when the benchmark is interrupted: every run then stops and cleans up.
STOP = threading.Event()


def make_media(folder, size):
    """The clips and the still, drawn by ffmpeg's geq filter."""
    inside = "between(Y,16,47)*between(X,16,159)"
    block = "floor((X-16)/16)"
    for name, (colour, still) in MEDIA.items():
        def channel(value):
            bits = f"255*mod(floor(N/pow(2,{block}-1)),2)"
            return f"if({inside},if(eq({block},0),255,{bits}),{value})"
        geq = "geq=r='{}':g='{}':b='{}'".format(*(channel(c) for c in colour))
        source = "color=c=0x{:02x}{:02x}{:02x}:s={}:r={}:d={}".format(
            *colour, size, FPS, CLIP_SECONDS)
        out = os.path.join(folder, name)
        encode = (["-frames:v", "1"] if still else
                  ["-c:v", "libx264", "-crf", "12", "-pix_fmt", "yuv420p"])
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                        "-i", source, "-vf", "format=rgb24," + geq, *encode, out], check=True)
        os.chmod(out, 0o644)


def free_port():
    """A loopback port nothing listens on, below the ephemeral range."""
    while True:
        port = random.randrange(20000, 32000)
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) != 0:
                return port


class Display:
    """An Xvfb server of its own, with a black root window as large as the
    largest picture."""

    def __init__(self, work):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             "-br"], pass_fds=[write], stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(work, "xvfb.log"), "w"))
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start; see " + os.path.join(work, "xvfb.log"))
        self.name = ":" + number

    def close(self):
        self.process.terminate()
        self.process.wait()


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def parse(lines):
    """Sampler lines as (ms, what): ("P", item, frame), ("K",) or ("O",)."""
    samples = []
    for line in lines:
        parts = line.split()
        if len(parts) < 2:
            continue
        ms = int(parts[0]) / 1000
        if parts[1] != "P" or len(parts) != 6:
            samples.append((ms, (parts[1],)))
            continue
        seen = tuple(int(p) for p in parts[2:5])
        name, distance = min(((n, sum(abs(a - b) for a, b in zip(seen, c)))
                              for n, (c, _) in MEDIA.items()), key=lambda x: x[1])
        what = ("P", name, int(parts[5])) if distance <= COLOUR_TOLERANCE else ("O",)
        samples.append((ms, what))
    return samples


def switches(samples, play_seconds):
    """One record per switch from one item's pictures to another's."""
    found = []
    start = 0  # index of the first sample of the item shown now
    for i, (_, what) in enumerate(samples):
        if what[0] != "P":
            continue
        first = samples[start][1]
        if first[0] == "P" and what[1] != first[1]:
            found.append(one_switch(samples, start, i, play_seconds))
            start = i
        elif first[0] != "P":
            start = i
    return found


def one_switch(samples, start, b, play_seconds):
    a_name = samples[start][1][1]
    b_name = samples[b][1][1]
    t_b = samples[b][0]
    still = MEDIA[a_name][1]
    pictures = [(t, w[2]) for t, w in samples[start:b] if w[0] == "P" and w[1] == a_name]
    # A's frames in play order up to the first time they go back (a restart).
    last_new, restart, previous = pictures[0][0], None, None
    highest = pictures[0][1]
    for t, frame in pictures:
        if previous is not None and frame < previous:
            restart = t
            break
        if frame != previous:
            last_new, highest = t, frame
        previous = frame
    if still:
        last_new = pictures[0][0] + play_seconds(a_name) * 1000
    # Black and other time after A's last new picture (after a still's
    # first: its picture never changes).
    since = pictures[0][0] if still else last_new
    black = other = 0.0
    for (t, what), (t_next, _) in zip(samples[start:b], samples[start + 1:b + 1]):
        shown = t_next - max(t, since)
        if shown <= 0:
            continue
        if what[0] == "K":
            black += shown
        elif what[0] == "O":
            other += shown
    return {
        "kind": ("still" if still else "clip") + " → " + ("still" if MEDIA[b_name][1] else "clip"),
        "gap": t_b - last_new,
        "black": black,
        "other": other,
        "replayed": t_b - restart if restart is not None else 0.0,
        "cut": 0.0 if still else (FRAMES - 1 - highest) * FRAME_MS,
    }


def p90(values):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(0.9 * len(ordered)) - 1)]


class Run:
    """One corvane, one VLC and one sampler on one display, for one row."""

    def __init__(self, corvane, media, work, output, kind, timing, wanted):
        self.corvane, self.work, self.output = corvane, work, output
        self.kind, self.timing, self.wanted = kind, timing, wanted
        self.folder = os.path.join(work, "media")
        os.makedirs(self.folder)
        os.chmod(self.folder, 0o755)
        for name in KINDS[kind]:
            shutil.copy(os.path.join(media, name), self.folder)

    def play_seconds(self, name):
        if self.timing == "fixed":
            return FIXED_SECONDS
        return IMAGE_SECONDS if MEDIA[name][1] else CLIP_SECONDS

    def options(self):
        """VLC's options, as corvane's settings give them."""
        options = ["-I", "dummy", "--aout", "dummy", "--no-dbus", "--no-video-title-show",
                   "--no-auto-preparse"]
        if self.output != "default":
            options += ["--vout", self.output]
        return options

    def settings(self, display):
        starter = os.path.join(self.work, "vlc-on-display")
        with open(starter, "w") as f:
            f.write(f'#!/bin/sh\nDISPLAY={display} exec /usr/bin/vlc "$@"\n')
        os.chmod(starter, 0o755)
        options = self.options()
        fixed = FIXED_SECONDS if self.timing == "fixed" else 0
        path = os.path.join(self.work, "corvane.yaml")
        with open(path, "w") as f:
            f.write(f"debug: false\n"
                    f"vlc:\n  path: {os.path.join(REPO, 'scripts', 'vlc-wrapper.sh')}\n"
                    f"  port: {free_port()}\n  password: switch-bench\n"
                    f"  options: [{', '.join(options)}]\n"
                    f"sources:\n  - path: {self.folder}\n    item_play_duration: {fixed}\n"
                    f"image_play_duration: {IMAGE_SECONDS}\n")
        return path, starter

    def counted(self, found):
        """The first WANTED switches of each kind, without the very first,
        which comes while VLC's window is new."""
        kinds = {}
        for s in found[1:]:
            kinds.setdefault(s["kind"], []).append(s)
        need = 1 if self.kind == "clips" else 2
        if len(kinds) != need or min(len(k) for k in kinds.values()) < self.wanted:
            return None
        return [s for k in kinds.values() for s in k[:self.wanted]]

    def go(self):
        display = Display(self.work)
        sampler_out = os.path.join(self.work, "samples.txt")
        sampler_err = os.path.join(self.work, "sampler.log")
        corvane = vlc = sampler = None
        try:
            settings, starter = self.settings(display.name)
            env = dict(os.environ, DISPLAY=display.name, CORVANE_YAML=settings,
                       CORVANE_VLC_BIN=starter)
            sampler = subprocess.Popen(
                [os.path.join(self.work, "..", "switch_sampler"), "3600"],
                stdout=open(sampler_out, "w"), stderr=open(sampler_err, "w"), env=env)
            command = [self.corvane]
            if self.corvane == VLC_ALONE:
                command = [os.path.join(REPO, "scripts", "vlc-wrapper.sh"), *self.options(),
                           "--loop", f"--image-duration={IMAGE_SECONDS}",
                           *(os.path.join(self.folder, name) for name in KINDS[self.kind])]
            corvane = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                       stdout=open(os.path.join(self.work, "corvane.log"), "w"),
                                       stderr=subprocess.STDOUT)
            longest = (self.wanted + 4) * (2 if self.kind == "still" else 1) * (CLIP_SECONDS + 1)
            deadline = time.monotonic() + 20 + longest
            found, counted = [], None
            while (time.monotonic() < deadline and corvane.poll() is None and counted is None
                   and not STOP.is_set()):
                time.sleep(0.5)
                if vlc is None and self.corvane != VLC_ALONE:
                    vlc = next(iter(children(corvane.pid)), None)
                with open(sampler_out) as f:
                    found = switches(parse(f), self.play_seconds)
                counted = self.counted(found)
            sampler.send_signal(signal.SIGTERM)
            sampler.wait()
            if STOP.is_set():
                raise RuntimeError("interrupted")
            if counted is None:
                raise RuntimeError(f"{self.output} {self.kind} {self.timing}: only "
                                   f"{len(found)} switches seen; see {self.work}")
            with open(sampler_err) as f:
                rate = f.read().strip()
            return counted, rate
        finally:
            if sampler is not None and sampler.poll() is None:
                sampler.kill()
                sampler.wait()
            if corvane is not None:
                if vlc is None and self.corvane != VLC_ALONE:
                    vlc = next(iter(children(corvane.pid)), None)
                corvane.terminate()
                corvane.wait()
            if vlc is not None:
                try:
                    os.kill(vlc, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            display.close()


def table(rows):
    print("| output | play time | switch | n | gap median / p90 (ms) | black: switches, median "
          "(ms) | other (ms) | A's start again: switches, median (ms) | cut end: switches, "
          "median (ms) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for (output, timing), found in rows:
        for kind in sorted({s["kind"] for s in found}):
            these = [s for s in found if s["kind"] == kind]
            n = len(these)

            def counted(key):
                hit = [s[key] for s in these if s[key] > 0.5]
                return f"{len(hit)} of {n}, {statistics.median(hit):.0f}" if hit else f"0 of {n}"

            gaps = [s["gap"] for s in these]
            other = statistics.median(s["other"] for s in these)
            timing_text = (f"fixed {FIXED_SECONDS} s" if timing == "fixed" else "own length")
            cut = counted("cut") if timing == "own" and kind.startswith("clip") else "-"
            print(f"| {output} | {timing_text} | {kind} | {n} | {statistics.median(gaps):.0f} / "
                  f"{p90(gaps):.0f} | {counted('black')} | {other:.0f} | {counted('replayed')} | "
                  f"{cut} |")


def plan(args, corvanes, media, work):
    """The runs, each row's corvanes one after another, so that with two
    jobs two programs meet the same row under the same load."""
    runs = []
    for output in args.outputs:
        for timing in args.timings:
            for kind in args.kinds:
                for number, corvane in enumerate(corvanes):
                    if corvane == VLC_ALONE and timing != "own":
                        continue
                    run_work = os.path.join(work, f"{number}-{output}-{timing}-{kind}")
                    os.makedirs(run_work)
                    os.chmod(run_work, 0o755)
                    runs.append(((number, output, timing),
                                 Run(corvane, media, run_work, output, kind, timing,
                                     args.switches)))
    return runs


def arguments(argv):
    """The command line, checked; ValueError names a bad value."""
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("corvane", nargs="*", default=[os.path.join(REPO, "build/release/corvane")])
    parser.add_argument("--switches", type=int, default=30)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--outputs", default="default,xcb_x11")
    parser.add_argument("--kinds", default="clips,still")
    parser.add_argument("--timings", default="fixed,own")
    parser.add_argument("--size", default="320x240", help="the pictures' size, up to 1920x1080")
    parser.add_argument("--keep", action="store_true", help="keep the runs' files")
    args = parser.parse_args(argv)
    for name in ("switches", "jobs"):
        if getattr(args, name) < 1:
            raise ValueError(f"--{name} must be 1 or more, not {getattr(args, name)}")
    for name, known in (("outputs", None), ("kinds", KINDS), ("timings", ("fixed", "own"))):
        values = getattr(args, name).split(",")
        if not all(values):
            raise ValueError(f"--{name} names an empty value: '{getattr(args, name)}'")
        for value in values:
            if known is not None and value not in known:
                raise ValueError(f"--{name}: no such {name[:-1]} '{value}' "
                                 f"(known: {', '.join(known)})")
        setattr(args, name, values)
    width, _, height = args.size.partition("x")
    if not (width.isdigit() and height.isdigit() and 0 < int(width) <= 1920
            and 0 < int(height) <= 1080 and int(width) % 2 == 0 and int(height) % 2 == 0):
        raise ValueError(f"--size '{args.size}' is no even WIDTHxHEIGHT up to 1920x1080")
    return args


def main():
    try:
        args = arguments(sys.argv[1:])
    except ValueError as error:
        sys.exit(f"switch_bench: {error}")
    corvanes = [c if c == VLC_ALONE else os.path.abspath(c) for c in args.corvane]
    for corvane in corvanes:
        if corvane != VLC_ALONE and not os.access(corvane, os.X_OK):
            sys.exit(f"switch_bench: no program at {corvane}")
    for tool in ("Xvfb", "ffmpeg", "cc", "/usr/bin/vlc"):
        if shutil.which(tool) is None:
            sys.exit(f"switch_bench: {tool} not found; run scripts/install-deps.sh")

    def interrupted(number, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, interrupted)

    work = tempfile.mkdtemp(prefix="switch-bench.")
    os.chmod(work, 0o755)  # VLC runs as another user and must reach the media
    keep = args.keep
    try:
        subprocess.run(["cc", "-O2", "-o", os.path.join(work, "switch_sampler"),
                        os.path.join(REPO, "bench", "switch_sampler.c"), "-lxcb"], check=True)
        media = os.path.join(work, "made")
        os.makedirs(media)
        make_media(media, args.size)
        started = time.monotonic()
        merged = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [(key, pool.submit(run.go)) for key, run in plan(args, corvanes, media, work)]
            try:
                concurrent.futures.wait([future for _, future in futures])
            except KeyboardInterrupt:
                # The runs under way stop and kill their programs; the
                # others are not started.
                STOP.set()
                for _, future in futures:
                    future.cancel()
                raise
            for key, future in futures:
                try:
                    found, rate = future.result()
                except Exception as error:  # one row's failure still prints the others
                    keep = True
                    print(f"switch_bench: {error}", file=sys.stderr)
                    continue
                merged.setdefault(key, []).extend(found)
                print(f"{corvanes[key[0]]}, {key[1]}, {key[2]}: sampler {rate}", file=sys.stderr)
        print(f"{args.size}, {FPS} frames a second, {CLIP_SECONDS} s clips, {IMAGE_SECONDS} s "
              f"still, fixed play time {FIXED_SECONDS} s; {time.monotonic() - started:.0f} s")
        for number, corvane in enumerate(corvanes):
            print("\nVLC alone\n" if corvane == VLC_ALONE else f"\ncorvane {corvane}\n")
            table([(key[1:], found) for key, found in merged.items() if key[0] == number])
        return 1 if keep else 0
    finally:
        if keep:
            print(f"switch_bench: the runs' files are kept in {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit("switch_bench: interrupted")

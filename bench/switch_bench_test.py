#!/usr/bin/env python3
"""How the switch benchmark reads the sampler's lines into switches and
checks its arguments; no display, VLC or corvane is needed."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import switch_bench as sb  # noqa: E402

RED, GREEN, BLUE = "1-red.mp4", "2-green.mp4", "2-blue.png"


def clip(name, frames, start=0.0, step=sb.FRAME_MS):
    """A clip's pictures, one sample per frame."""
    return [(start + i * step, ("P", name, f)) for i, f in enumerate(frames)]


def play_seconds(name):
    return 1 if sb.MEDIA[name][1] else sb.CLIP_SECONDS


LAST = sb.FRAMES - 1  # A's last frame, shown at LAST * FRAME_MS
END = LAST * sb.FRAME_MS


class SwitchesTest(unittest.TestCase):
    def test_one_switch_of_each_shape(self):
        whole = list(range(sb.FRAMES))
        cases = [
            # name, samples, gap, black, other, replayed, cut, kind
            ("straight on", clip(RED, whole) + clip(GREEN, [0], END + 40),
             40, 0, 0, 0, 0, "clip → clip"),
            ("black between", clip(RED, whole) + [(END + 10, ("K",))] + clip(GREEN, [0], END + 50),
             50, 40, 0, 0, 0, "clip → clip"),
            ("a window being redrawn", clip(RED, whole) + [(END + 40, ("O",))] +
             clip(GREEN, [0], END + 60), 60, 0, 20, 0, 0, "clip → clip"),
            ("A's start again", clip(RED, whole) + clip(RED, range(6), END + 40) +
             clip(GREEN, [0], END + 280), 280, 0, 0, 240, 0, "clip → clip"),
            ("A's end cut", clip(RED, range(40)) + clip(GREEN, [0], 39 * sb.FRAME_MS + 40),
             40, 0, 0, 0, 10 * sb.FRAME_MS, "clip → clip"),
            # A still's last picture is its first: the gap runs from its
            # first picture plus its play time.
            ("after a still", clip(BLUE, [0] * 26) + clip(RED, [0], 1050),
             50, 0, 0, 0, 0, "still → clip"),
            ("to a still", clip(RED, whole) + clip(BLUE, [0], END + 30),
             30, 0, 0, 0, 0, "clip → still"),
        ]
        for name, samples, gap, black, other, replayed, cut, kind in cases:
            with self.subTest(name):
                found = sb.switches(samples, play_seconds)
                self.assertEqual(len(found), 1)
                s = found[0]
                self.assertEqual(s["kind"], kind)
                self.assertAlmostEqual(s["gap"], gap)
                self.assertAlmostEqual(s["black"], black)
                self.assertAlmostEqual(s["other"], other)
                self.assertAlmostEqual(s["replayed"], replayed)
                self.assertAlmostEqual(s["cut"], cut)

    def test_black_before_the_first_picture_starts_no_switch(self):
        samples = [(0.0, ("K",))] + clip(RED, range(3), 10) + clip(GREEN, range(3), 200) + \
            clip(RED, range(3), 400)
        self.assertEqual([s["kind"] for s in sb.switches(samples, play_seconds)],
                         ["clip → clip", "clip → clip"])


class ParseTest(unittest.TestCase):
    def test_lines(self):
        cases = [
            # line, sample; colours as the sampler rounds them
            ("1500000 P 192 64 64 7", (1500.0, ("P", RED, 7))),
            ("20 P 64 160 64 0", (0.02, ("P", GREEN, 0))),
            ("40000 P 64 64 192 1", (40.0, ("P", BLUE, 1))),
            ("3000 P 0 255 255 3", (3.0, ("O",))),  # no colour of ours
            ("5000 K", (5.0, ("K",))),
            ("6000 O", (6.0, ("O",))),
        ]
        for line, sample in cases:
            with self.subTest(line):
                self.assertEqual(sb.parse([line]), [sample])

    def test_lines_cut_short_are_passed_over(self):
        self.assertEqual(sb.parse(["", "12", "7000 K"]), [(7.0, ("K",))])


class ArgumentsTest(unittest.TestCase):
    def test_bad_values_are_named(self):
        cases = [
            (["--switches", "0"], "--switches"),
            (["--jobs", "0"], "--jobs"),
            (["--kinds", "clips,movies"], "movies"),
            (["--timings", "own,later"], "later"),
            (["--outputs", ""], "--outputs"),
            (["--size", "320"], "320"),
            (["--size", "321x240"], "321x240"),
            (["--size", "3840x2160"], "3840x2160"),
        ]
        for argv, named in cases:
            with self.subTest(argv), self.assertRaises(ValueError) as raised:
                sb.arguments(argv)
            self.assertIn(named, str(raised.exception))

    def test_defaults(self):
        args = sb.arguments([])
        self.assertEqual((args.switches, args.outputs, args.kinds, args.timings, args.size),
                         (30, ["default", "xcb_x11"], ["clips", "still"], ["fixed", "own"],
                          "320x240"))


class PlanTest(unittest.TestCase):
    def test_vlc_alone_runs_only_where_items_play_for_their_own_length(self):
        with tempfile.TemporaryDirectory() as work:
            media = os.path.join(work, "made")
            os.makedirs(media)
            for name in sb.MEDIA:
                open(os.path.join(media, name), "w").close()
            args = sb.arguments(["vlc", "/opt/corvane", "--outputs", "default",
                                 "--kinds", "clips"])
            runs = sb.plan(args, args.corvane, media, work)
        self.assertEqual([key for key, _ in runs],
                         [(1, "default", "fixed"), (0, "default", "own"), (1, "default", "own")])
        self.assertEqual([run.corvane for _, run in runs], ["/opt/corvane", "vlc", "/opt/corvane"])


if __name__ == "__main__":
    unittest.main()

"""Pictures keep their shape: clips of non-square pixels are listed at the
size they are seen, exported with square pixels at that aspect, and copied
for the preview at that aspect, through vidora-headless with the real
ffprobe and ffmpeg."""

import os
import tempfile
import unittest
from fractions import Fraction

from headless import (Headless, class_temp_folder, export_videos, ffprobe, lavfi_clip_args,
                      make_clip, sample_aspect)

# How near a picture's aspect must come to the one it is seen at: the sizes
# are whole and even, so a few pixels' rounding is allowed, a squash is not.
TOLERANCE = 0.01


def pixel_clip(size, sample_aspect):
    """A two-frame clip of `size` whose pixels have `sample_aspect` ("N/M")."""
    return lavfi_clip_args(f"testsrc2=size={size}:rate=25", 2, "-vf", f"setsar={sample_aspect}")


# name, recipe, remux, the size the scan shows, the decoded size it keeps
# (None for square pixels), and the output size. Names sort in this order.
CLIPS = [
    ("a_hdv.mp4", pixel_clip("1440x1080", "4/3"), (), (1920, 1080), (1440, 1080), (1920, 1080)),
    ("b_dv.mp4", pixel_clip("720x480", "32/27"), (), (854, 480), (720, 480), (854, 480)),
    ("c_wide_pixels.mp4", pixel_clip("320x240", "2/1"), (), (640, 240), (320, 240), (640, 240)),
    # Too large as well: the short side goes to 1080 at the shown aspect.
    ("d_large_hdv.mp4", pixel_clip("1440x1440", "4/3"), (), (1920, 1440), (1440, 1440),
     (1440, 1080)),
    # The aspect applies to the decoded picture, then the picture turns.
    ("e_dv_turned.mp4", pixel_clip("720x480", "32/27"), ("-metadata:s:v", "rotate=90"),
     (480, 854), (480, 720), (480, 854)),
    ("f_square.mp4", lavfi_clip_args("testsrc2=size=160x90:rate=25", 2), (), (160, 90), None,
     (160, 90)),
]


def video_stream(path):
    streams = [s for s in ffprobe(path).get("streams", []) if s.get("codec_type") == "video"]
    if len(streams) != 1:
        raise AssertionError(f"{path}: {len(streams)} video streams")
    return streams[0]


def seen_size(stream):
    """The size at which a player shows the stream: pixel aspect, then rotation."""
    width = stream["width"] * sample_aspect(stream)
    height = Fraction(stream["height"])
    rotation = next((d.get("rotation", 0) for d in stream.get("side_data_list", [])
                     if "rotation" in d), 0)
    return (height, width) if abs(rotation) in (90, 270) else (width, height)


class PictureShapeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = class_temp_folder(cls)
        cls.source = os.path.join(cls.root, "source")
        cls.copies = os.path.join(cls.root, "copies")
        os.mkdir(cls.source)
        os.mkdir(cls.copies)
        for name, recipe, remux, *_ in CLIPS:
            make_clip(os.path.join(cls.source, name), *recipe, remux=remux)

    def setUp(self):
        self.core = Headless(env=dict(os.environ, TMPDIR=self.copies))
        self.addCleanup(self.core.close)
        self.videos = self.core.value("scan_folder", {"path": self.source})
        self.assertEqual([v["fileName"] for v in self.videos], [c[0] for c in CLIPS])

    def assert_aspect(self, size, expected, what):
        width, height = size
        aspect = Fraction(width) / Fraction(height)
        self.assertAlmostEqual(float(aspect / expected), 1.0, delta=TOLERANCE,
                               msg=f"{what}: {float(aspect):.4f} instead of {float(expected):.4f}")

    def test_the_scan_shows_the_picture_as_it_is_seen(self):
        for video, (name, _, _, shown, decoded, out) in zip(self.videos, CLIPS):
            with self.subTest(name):
                self.assertEqual((video["width"], video["height"]), shown)
                self.assertEqual((video["outWidth"], video["outHeight"]), out)
                # Square pixels keep the record as it was; the others end it
                # with their decoded size.
                if decoded is None:
                    self.assertNotIn("codedWidth", video)
                    self.assertNotIn("codedHeight", video)
                    self.assertEqual(list(video)[-1], "slowOutFps")
                else:
                    self.assertEqual(list(video)[-2:], ["codedWidth", "codedHeight"])
                    self.assertEqual((video["codedWidth"], video["codedHeight"]), decoded)

    def test_exports_have_square_pixels_at_the_shown_aspect(self):
        dest = tempfile.mkdtemp(dir=self.root)
        summary = export_videos(self.core, self.videos, dest)
        self.assertEqual((summary["exportedCount"], summary["errors"]), (len(CLIPS), []), summary)
        for number, (video, (name, _, _, shown, _, out)) in enumerate(zip(self.videos, CLIPS), 1):
            with self.subTest(name):
                stream = video_stream(os.path.join(dest, f"vidora{number:06d}.mp4"))
                self.assertEqual((stream["width"], stream["height"]), out)
                self.assertEqual(sample_aspect(stream), 1)
                self.assert_aspect(seen_size(stream), Fraction(*shown), "export")

    def test_preview_copies_keep_the_shown_aspect(self):
        for video, (name, _, _, shown, _, _) in zip(self.videos, CLIPS):
            with self.subTest(name):
                self.core.value("prepare_preview_proxy", {"id": video["id"]})
                copy = next(entry for entry in os.listdir(self.copies)
                            if entry.startswith(f"vidora_preview_{video['id']}_"))
                seen = seen_size(video_stream(os.path.join(self.copies, copy)))
                self.assert_aspect(seen, Fraction(*shown), "preview copy")
                self.assertLessEqual(min(seen), 720 * (1 + TOLERANCE))


if __name__ == "__main__":
    unittest.main()

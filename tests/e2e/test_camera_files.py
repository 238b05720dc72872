"""Files shaped as cameras, phones and apps write them, through vidora-headless
with the real ffprobe and ffmpeg: the export has the size the record
announces, a cover picture is not taken for the video, and interlaced footage
comes out as progressive pictures."""

import os
import re
import struct
import subprocess
import tempfile
import unittest
from fractions import Fraction

from headless import (DEFAULT_TIMEOUT_S, FFMPEG, H264, Headless, class_temp_folder,
                      export_videos, ffprobe, lavfi_clip_args, make_clip, sample_aspect)

SLOW_MARK = "Vidora slow-motion 50%"
COPY_FAILED = "Não foi possível gerar a prévia compatível deste vídeo."


def run_ffmpeg(*args):
    subprocess.run([FFMPEG, "-v", "error", "-nostdin", "-y", *args], check=True,
                   timeout=DEFAULT_TIMEOUT_S)


def video_streams(path):
    return [s for s in ffprobe(path).get("streams", []) if s.get("codec_type") == "video"]


def only_video_stream(test, path):
    streams = video_streams(path)
    test.assertEqual(len(streams), 1, f"{path}: {streams}")
    return streams[0]


def copy_of(folder, video_id):
    """The preview copy made for `video_id` in `folder`."""
    names = [n for n in os.listdir(folder) if n.startswith(f"vidora_preview_{video_id}_")]
    if len(names) != 1:
        raise AssertionError(f"copies of {video_id}: {names}")
    return os.path.join(folder, names[0])


class CameraFilesFixture(unittest.TestCase):
    """One folder of clips per class; each test has its own core and copies."""

    CLIPS = ()

    @classmethod
    def setUpClass(cls):
        cls.root = class_temp_folder(cls)
        cls.source = os.path.join(cls.root, "source")
        os.mkdir(cls.source)
        cls.make_clips()

    def setUp(self):
        self.copies = tempfile.mkdtemp(dir=self.root)
        self.core = Headless(env=dict(os.environ, TMPDIR=self.copies))
        self.addCleanup(self.core.close)
        self.videos = self.core.value("scan_folder", {"path": self.source})
        self.assertEqual([v["fileName"] for v in self.videos], [c[0] for c in self.CLIPS])

    def export(self, slow_all):
        dest = tempfile.mkdtemp(dir=self.root)
        return dest, export_videos(self.core, self.videos, dest, slow_all)

    def output(self, dest, number):
        return os.path.join(dest, f"vidora{number:06d}.mp4")

    def assert_progressive(self, path, least_frames):
        """At least `least_frames` frames in `path`, at most a tenth of them
        interlaced by ffmpeg's interlace detector."""
        combed, frames = idet_interlaced(path)
        self.assertGreaterEqual(frames, least_frames)
        self.assertLessEqual(combed, frames // 10, f"{path}: {combed} of {frames} combed")


# name, width, height, the record's output size. Names sort in this order.
SIZES = [
    ("a_2704x1520.mp4", 2704, 1520, (1920, 1080)),
    ("b_1520x2704.mp4", 1520, 2704, (1080, 1920)),
    ("c_3840x2160.mp4", 3840, 2160, (1920, 1080)),
    ("d_2704x2028.mp4", 2704, 2028, (1440, 1080)),
    ("e_5312x4648.mp4", 5312, 4648, (1234, 1080)),
    ("f_3416x1920.mp4", 3416, 1920, (1922, 1080)),
    # Odd sides, as screen recordings and cropped edits have them.
    ("g_1279x719.mp4", 1279, 719, (1278, 718)),
    ("h_1280x720.mp4", 1280, 720, (1280, 720)),
]


class AnnouncedSizeTest(CameraFilesFixture):
    CLIPS = SIZES

    @classmethod
    def make_clips(cls):
        for name, width, height, _ in SIZES:
            source = f"testsrc2=size={width}x{height}:rate=30"
            if width % 2 or height % 2:
                # 4:2:0 has no odd sizes; screen recordings keep 4:4:4.
                recipe = ("-f", "lavfi", "-i", source + ",format=yuv444p", "-frames:v", "1",
                          "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p")
            else:
                recipe = lavfi_clip_args(source, 1)
            make_clip(os.path.join(cls.source, name), *recipe)

    def test_every_export_has_the_size_of_its_record(self):
        for video, (name, width, height, out) in zip(self.videos, SIZES):
            with self.subTest(name):
                self.assertEqual((video["width"], video["height"]), (width, height))
                self.assertEqual((video["outWidth"], video["outHeight"]), out)
        dest, summary = self.export(slow_all=False)
        for number, (name, _, _, out) in enumerate(SIZES, 1):
            with self.subTest(name):
                self.assertTrue(os.path.exists(self.output(dest, number)), summary["errors"])
                stream = only_video_stream(self, self.output(dest, number))
                self.assertEqual((stream["width"], stream["height"]), out)
        self.assertEqual((summary["exportedCount"], summary["errors"]), (len(SIZES), []), summary)

    def test_every_preview_copy_has_even_sides(self):
        for video, (name, width, height, _) in zip(self.videos, SIZES):
            with self.subTest(name):
                self.core.value("prepare_preview_proxy", {"id": video["id"]})
                stream = only_video_stream(self, copy_of(self.copies, video["id"]))
                size = (stream["width"], stream["height"])
                self.assertEqual([side % 2 for side in size], [0, 0], size)
                self.assertEqual(min(size), min(720, min(width, height) // 2 * 2), size)
                # The long side follows the aspect, give or take its rounding.
                self.assertAlmostEqual(max(size) / min(size),
                                       max(width, height) / min(width, height), delta=0.01)


def move_cover_first(path):
    """Rewrites an MP4 so that its cover comes before its video: the movie's
    metadata box, which holds the cover, is moved ahead of its tracks. The
    boxes keep their sizes and the media data stays where it was."""
    with open(path, "rb") as f:
        data = f.read()

    def boxes(start, end):
        found = []
        while start < end:
            size, kind = struct.unpack(">I4s", data[start:start + 8])
            found.append((kind, data[start:start + size]))
            start += size
        return found

    out = b""
    for kind, box in boxes(0, len(data)):
        if kind == b"moov":
            offset = data.index(box)
            children = boxes(offset + 8, offset + len(box))
            first = [b for k, b in children if k in (b"mvhd", b"udta")]
            rest = [b for k, b in children if k not in (b"mvhd", b"udta")]
            box = box[:8] + b"".join(first + rest)
        out += box
    with open(path, "wb") as f:
        f.write(out)


# How a file of the cover table holds its pictures.
COVER_AFTER, COVER_BEFORE, SOUND_AND_COVER, TWO_VIDEOS = range(4)

# name, layout, the clip's rate and frames, the record's size, frame rate,
# slow status and slowOutFps, and the picture stream it names. Names sort in
# this order.
COVERS = [
    ("a_cover_after.mp4", COVER_AFTER, ("30", 4), (1280, 720), 30.0, "lowFps", 30, 0),
    # 59.94 fps: eligible, slowed to 30 fps; the cover's nominal 90000 fps
    # would make it 60.
    ("b_fast_cover_after.mp4", COVER_AFTER, ("60000/1001", 6), (1280, 720), 60000 / 1001,
     "eligible", 30, 0),
    ("c_cover_before.mp4", COVER_BEFORE, ("30", 4), (1280, 720), 30.0, "lowFps", 30, 1),
    # A file of sound with its album art holds no video.
    ("d_cover_only.mp4", SOUND_AND_COVER, None, (1920, 1080), 30.0, "lowFps", 30, -1),
    # The record describes the last video stream; ffmpeg on its own would
    # take the larger first one.
    ("e_two_videos.mkv", TWO_VIDEOS, ("30", 4), (640, 360), 30.0, "lowFps", 30, 1),
]


class CoverPictureTest(CameraFilesFixture):
    CLIPS = COVERS

    @classmethod
    def make_clips(cls):
        work = os.path.join(cls.root, "work")
        os.mkdir(work)
        cover = os.path.join(work, "cover.png")
        run_ffmpeg("-f", "lavfi", "-i", "color=red:size=600x600", "-frames:v", "1", cover)
        for name, layout, clip, size, *_ in COVERS:
            base = os.path.join(work, name)
            dest = os.path.join(cls.source, name)
            if layout == SOUND_AND_COVER:
                make_clip(base + ".m4a", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2",
                          "-c:a", "aac")
                run_ffmpeg("-i", base + ".m4a", "-i", cover, "-map", "0", "-map", "1", "-c", "copy",
                           "-disposition:v:0", "attached_pic", dest)
                continue
            rate, frames = clip
            if layout == TWO_VIDEOS:
                large = make_clip(base + ".large.mp4", *lavfi_clip_args(
                    f"testsrc2=size=1280x720:rate={rate}", frames))
                small = make_clip(base + ".small.mp4", *lavfi_clip_args(
                    f"testsrc2=size={size[0]}x{size[1]}:rate={rate}", frames))
                # Both marked as default, so that nothing but the map decides.
                run_ffmpeg("-i", large, "-i", small, "-map", "0", "-map", "1", "-c", "copy",
                           "-disposition:v:0", "default", "-disposition:v:1", "default", dest)
                continue
            make_clip(base, *lavfi_clip_args(f"testsrc2=size=1280x720:rate={rate}", frames))
            run_ffmpeg("-i", base, "-i", cover, "-map", "0", "-map", "1", "-c", "copy",
                       "-disposition:v:1", "attached_pic", dest)
            if layout == COVER_BEFORE:
                move_cover_first(dest)

    def test_the_clips_hold_their_pictures_as_named(self):
        for name, layout, *_, stream_index in COVERS:
            with self.subTest(name):
                streams = video_streams(os.path.join(self.source, name))
                covers = [s["index"] for s in streams if s["disposition"]["attached_pic"] == 1]
                self.assertEqual(len(covers), 0 if layout == TWO_VIDEOS else 1, streams)
                if layout in (COVER_AFTER, COVER_BEFORE):
                    self.assertEqual(covers[0] < stream_index, layout == COVER_BEFORE, streams)

    def test_the_record_describes_the_video_not_its_cover(self):
        for video, (name, _, _, size, fps, status, slow_fps, stream) in zip(self.videos, COVERS):
            with self.subTest(name):
                self.assertEqual((video["width"], video["height"]), size)
                self.assertEqual((video["outWidth"], video["outHeight"]), size)
                self.assertAlmostEqual(video["fps"], fps)
                self.assertEqual((video["slowStatus"], video["slowOutFps"]), (status, slow_fps))
                self.assertEqual(video["videoStream"], stream)

    def test_the_export_encodes_the_video_the_record_describes(self):
        dest, summary = self.export(slow_all=True)
        self.assertEqual((summary["exportedCount"], summary["failedCount"]), (4, 1), summary)
        self.assertEqual(summary["slowAppliedCount"], 1, summary)
        self.assertEqual(len(summary["errors"]), 1, summary)
        self.assertTrue(summary["errors"][0].startswith("d_cover_only.mp4: "), summary)
        # Outputs are numbered in request order, the failed one skipped.
        numbers = iter(range(1, len(COVERS) + 1))
        for name, layout, clip, size, *_ in COVERS:
            number = next(numbers)
            if layout == SOUND_AND_COVER:
                self.assertFalse(os.path.exists(self.output(dest, number)))
                continue
            with self.subTest(name):
                report = ffprobe(self.output(dest, number))
                stream = only_video_stream(self, self.output(dest, number))
                self.assertEqual((stream["width"], stream["height"]), size)
                self.assertEqual(stream["avg_frame_rate"], "30/1")
                slowed = name.startswith("b_")
                self.assertEqual(report["format"].get("tags", {}).get("comment"),
                                 SLOW_MARK if slowed else None)
                # Every frame of the clip, twice as long when slowed: a cover
                # would give one still picture.
                seconds = clip[1] / Fraction(clip[0]) * (2 if slowed else 1)
                self.assertAlmostEqual(float(report["format"]["duration"]), float(seconds),
                                       delta=0.05)

    def test_the_preview_copy_holds_the_video_the_record_describes(self):
        for video, (name, layout, _, size, *_) in zip(self.videos, COVERS):
            with self.subTest(name):
                reply = self.core.call("prepare_preview_proxy", {"id": video["id"]})
                if layout == SOUND_AND_COVER:
                    self.assertEqual((reply["ok"], reply.get("error")), (False, COPY_FAILED))
                    continue
                self.assertTrue(reply["ok"], reply)
                stream = only_video_stream(self, copy_of(self.copies, video["id"]))
                self.assertEqual((stream["width"], stream["height"]), size)
                self.assertGreater(int(stream["nb_frames"]), 1)


def idet_interlaced(path):
    """(interlaced, all) frames of `path` by ffmpeg's interlace detector."""
    result = subprocess.run([FFMPEG, "-hide_banner", "-nostdin", "-i", path, "-vf", "idet",
                             "-an", "-f", "null", "-"], capture_output=True, text=True,
                            timeout=DEFAULT_TIMEOUT_S, check=True)
    counts = re.search(r"Multi frame detection: TFF:\s*(\d+) BFF:\s*(\d+) Progressive:\s*(\d+) "
                       r"Undetermined:\s*(\d+)", result.stderr)
    tff, bff, progressive, undetermined = (int(n) for n in counts.groups())
    return tff + bff, tff + bff + progressive + undetermined


# A white bar crossing a black picture, 59.94 pictures a second: every field
# of a frame made of two of them shows the bar somewhere else.
MOVING = ("color=black:size=320x240:rate=60000/1001[b];color=white:size=32x80:rate=60000/1001[w];"
          "[b][w]overlay=x='mod(n*12,288)':y=80")
INTERLACED_FRAMES = 30

# name, how the clip is made, interlaced. Names sort in this order.
FIELDS = [
    ("a_camcorder_1080i.mts",
     ("-f", "lavfi", "-i", MOVING, "-vf", "tinterlace=mode=interleave_top",
      "-frames:v", str(INTERLACED_FRAMES), *H264, "-flags", "+ildct+ilme"), True),
    ("b_progressive.mts",
     ("-f", "lavfi", "-i", MOVING, "-frames:v", str(INTERLACED_FRAMES), *H264), False),
]


class InterlacedFootageTest(CameraFilesFixture):
    CLIPS = FIELDS

    @classmethod
    def make_clips(cls):
        for name, recipe, _ in FIELDS:
            make_clip(os.path.join(cls.source, name), *recipe)

    def test_the_record_marks_only_interlaced_footage(self):
        for video, (name, _, interlaced) in zip(self.videos, FIELDS):
            with self.subTest(name):
                if interlaced:
                    self.assertIs(video["interlaced"], True)
                    # One frame per two fields: the frame rate, not the
                    # field rate, decides slow motion.
                    self.assertAlmostEqual(video["fps"], 30000 / 1001)
                    self.assertEqual(video["slowStatus"], "lowFps")
                else:
                    self.assertNotIn("interlaced", video)
                    self.assertEqual(list(video)[-1], "slowOutFps")
        # The clip really is interlaced where moving, and the other is not.
        combed, frames = idet_interlaced(os.path.join(self.source, FIELDS[0][0]))
        self.assertGreater(combed, frames * 0.9)
        self.assertEqual(idet_interlaced(os.path.join(self.source, FIELDS[1][0]))[0], 0)

    def test_the_export_and_the_preview_copy_are_progressive(self):
        dest, summary = self.export(slow_all=True)
        self.assertEqual((summary["exportedCount"], summary["errors"]), (len(FIELDS), []), summary)
        for number, (video, (name, _, _)) in enumerate(zip(self.videos, FIELDS), 1):
            with self.subTest(name):
                self.assert_progressive(self.output(dest, number), INTERLACED_FRAMES // 2)
                self.core.value("prepare_preview_proxy", {"id": video["id"]})
                self.assert_progressive(copy_of(self.copies, video["id"]), INTERLACED_FRAMES // 2)


def moving_bar(width, height, rate):
    """A white bar crossing a black picture of `width` x `height`."""
    return (f"color=black:size={width}x{height}:rate={rate}[b];"
            f"color=white:size=48x{height // 2}:rate={rate}[w];"
            f"[b][w]overlay=x='mod(n*24,{width - 48})':y={height // 4}")


# DV as camcorders record it: pictures of two rates woven into frames, the
# bottom field first, pixels of the standard's aspect, one second.
DV_PAL = ("-f", "lavfi", "-i", moving_bar(720, 576, 50),
          "-vf", "tinterlace=mode=interleave_bottom,setfield=bff,setsar=64/45",
          "-frames:v", "25", "-pix_fmt", "yuv420p", "-c:v", "dvvideo")
DV_NTSC = ("-f", "lavfi", "-i", moving_bar(720, 480, "60000/1001"),
           "-vf", "tinterlace=mode=interleave_bottom,setfield=bff,setsar=8/9",
           "-frames:v", "30", "-pix_fmt", "yuv411p", "-c:v", "dvvideo")
# Progressive AVIs of codecs whose field order ffprobe leaves unknown too.
PROGRESSIVE_AVI = ("-f", "lavfi", "-i", moving_bar(640, 480, 30), "-frames:v", "30")

# name, how the clip is made (a .mov is the .avi of the same standard,
# copied as capture programs write it), codec, interlaced, the record's
# size, frame rate. Names sort in this order.
DV = [
    ("a_pal_16x9.avi", DV_PAL, "dvvideo", True, (1024, 576), 25.0),
    ("b_pal_16x9.mov", "a_pal_16x9.avi", "dvvideo", True, (1024, 576), 25.0),
    ("c_ntsc_4x3.avi", DV_NTSC, "dvvideo", True, (640, 480), 30000 / 1001),
    ("d_ntsc_4x3.mov", "c_ntsc_4x3.avi", "dvvideo", True, (640, 480), 30000 / 1001),
    ("e_mjpeg.avi", (*PROGRESSIVE_AVI, "-c:v", "mjpeg", "-q:v", "5"), "mjpeg", False,
     (640, 480), 30.0),
    ("f_mpeg4.avi", (*PROGRESSIVE_AVI, "-c:v", "mpeg4"), "mpeg4", False, (640, 480), 30.0),
]


def displayed_size(stream):
    """A stream's picture as it is seen: its width times its pixel aspect."""
    return round(stream["width"] * sample_aspect(stream)), stream["height"]


class DvFootageTest(CameraFilesFixture):
    """ffprobe reports no field order for DV; its fields are there all the
    same, and the export and the preview copy must not show them."""

    CLIPS = DV

    @classmethod
    def make_clips(cls):
        for name, recipe, *_ in DV:
            dest = os.path.join(cls.source, name)
            if isinstance(recipe, str):
                run_ffmpeg("-i", os.path.join(cls.source, recipe), "-c", "copy", dest)
            else:
                make_clip(dest, *recipe)

    def test_the_clips_are_what_cameras_write(self):
        for name, _, codec, interlaced, *_ in DV:
            with self.subTest(name):
                path = os.path.join(self.source, name)
                stream = only_video_stream(self, path)
                self.assertEqual(stream["codec_name"], codec)
                self.assertEqual(stream.get("field_order", "unknown"), "unknown", stream)
                combed, frames = idet_interlaced(path)
                if interlaced:
                    self.assertGreater(combed, frames * 0.9)
                else:
                    self.assertEqual(combed, 0)

    def test_the_record_marks_dv_interlaced(self):
        for video, (name, _, _, interlaced, size, fps) in zip(self.videos, DV):
            with self.subTest(name):
                self.assertEqual(video.get("interlaced"), True if interlaced else None)
                self.assertEqual((video["width"], video["height"]), size)
                self.assertEqual((video["outWidth"], video["outHeight"]), size)
                # The frame rate, not the field rate, decides slow motion.
                self.assertAlmostEqual(video["fps"], fps)
                self.assertEqual(video["slowStatus"], "lowFps")

    def test_the_export_and_the_preview_copy_are_progressive_at_the_announced_size(self):
        dest, summary = self.export(slow_all=True)
        self.assertEqual((summary["exportedCount"], summary["errors"]), (len(DV), []), summary)
        self.assertEqual(summary["slowAppliedCount"], 0, summary)
        for number, (video, (name, *_, size, _)) in enumerate(zip(self.videos, DV), 1):
            with self.subTest(name):
                output = self.output(dest, number)
                self.assert_progressive(output, 20)
                stream = only_video_stream(self, output)
                self.assertEqual((stream["width"], stream["height"]), size)
                self.assertEqual(displayed_size(stream), size)
                self.assertEqual(stream["avg_frame_rate"], "30/1")

                self.core.value("prepare_preview_proxy", {"id": video["id"]})
                copy = copy_of(self.copies, video["id"])
                self.assert_progressive(copy, 20)
                # The copy keeps the source's pixels, whose aspect it carries.
                shown = displayed_size(only_video_stream(self, copy))
                self.assertLessEqual(abs(shown[0] - size[0]), 2, shown)
                self.assertEqual(shown[1], size[1])


if __name__ == "__main__":
    unittest.main()

"""Batch export end to end: a scanned list exported through vidora-headless
with the real ffmpeg, its events, its files, its errors and its cancellation."""

import ctypes
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

from headless import (DEFAULT_TIMEOUT_S, FFMPEG, Headless, child_pids, class_temp_folder, ffprobe,
                      lavfi_clip_args, make_clip, messages)

PROGRESS_KEYS = [
    "currentIndex", "totalFiles", "currentFileName", "outputFileName", "filePercent",
    "overallPercent", "speedLabel", "encoderLabel", "inputBytesDone", "outputBytesDone", "stage",
    "activeWorkers",
]
SUMMARY_KEYS = [
    "exportedCount", "failedCount", "cancelled", "elapsedSec", "totalInputBytes",
    "totalOutputBytes", "destDir", "encoderLabel", "errors", "slowEnabled", "slowAppliedCount",
    "slowAlreadyCount", "slowLowFpsCount",
]
ENCODER_LABELS = ["GPU NVIDIA (NVENC)", "GPU AMD (AMF)", "GPU Intel (QuickSync)",
                  "CPU otimizada (x264)"]
SLOW_MARK = "Vidora slow-motion 50%"
TEMPORARY = re.compile(r"^\..*\.tmp\.mp4$")
LEFTOVER = re.compile(r"^\.vidora\d+\.mp4\.(lock|.*tmp\.mp4)$")
PR_SET_CHILD_SUBREAPER = 36

# Three tiny clips; the 120 fps one is the one that slow motion applies to.
SHORT_CLIPS = [
    ("a.mp4", lavfi_clip_args("testsrc=size=64x64:rate=30", 6)),
    ("b.mp4", lavfi_clip_args("testsrc=size=160x90:rate=120", 12)),
    ("c.mov", lavfi_clip_args("testsrc=size=96x64:rate=25", 5)),
]
# Clips that take the encoder a while, so that a batch can be caught running.
LONG_CLIPS = [
    (f"long{n}.mp4", lavfi_clip_args(f"testsrc2=size=320x180:rate=30,hue=h={n * 60}", 90))
    for n in range(1, 6)
]


def output_name(number):
    return f"vidora{number:06d}.mp4"


def is_done(message, dest):
    return message.get("event") == "batch-done" and message["payload"]["destDir"] == dest


def progress_after(lines, index, total_files):
    """The "batch-progress" payloads of a batch of `total_files` after line `index`."""
    return [message["payload"] for message in lines[index + 1:]
            if message.get("event") == "batch-progress"
            and message["payload"]["totalFiles"] == total_files]


class ExportFixture(unittest.TestCase):
    """Folders of short and long clips; a core of its own for every test."""

    @classmethod
    def setUpClass(cls):
        cls.root = class_temp_folder(cls)
        cls.short = os.path.join(cls.root, "short")
        cls.long = os.path.join(cls.root, "long")
        for folder, clips in [(cls.short, SHORT_CLIPS), (cls.long, LONG_CLIPS)]:
            os.mkdir(folder)
            for name, recipe in clips:
                make_clip(os.path.join(folder, name), *recipe)

    def setUp(self):
        self.core = Headless()
        self.addCleanup(self.core.close)
        self.out = tempfile.mkdtemp(dir=self.root)

    def scan(self, folder):
        return self.core.value("scan_folder", {"path": folder})

    def request(self, videos, dest, **fields):
        req = {"destDir": dest, "presetId": "esporte_vivo", "intensity": 1.0,
               "sharpness": "precise", "sizeMode": "light", "slowAll": True, "videos": videos}
        req.update(fields)
        return req

    def start(self, videos, dest, **fields):
        """Starts a batch; returns the call's id."""
        call_id = self.core.send("start_batch_export",
                                 {"req": self.request(videos, dest, **fields)})
        reply = self.core.answer(call_id)
        self.assertEqual((reply["ok"], reply["value"]), (True, None), reply)
        return call_id

    def wait_done(self, dest):
        return self.core.wait_event("batch-done", lambda summary: summary["destDir"] == dest)

    def settle(self):
        """Lets anything the core still had to say arrive: one more round trip."""
        self.core.value("app_version")

    def assert_one_done(self, dest):
        self.settle()
        lines = messages(self.core)
        dones = [index for index, message in enumerate(lines) if is_done(message, dest)]
        self.assertEqual(len(dones), 1, "batch-done events")
        return lines, dones[0]

    def assert_ffmpeg_ended(self):
        self.assertEqual(child_pids(self.core), [], "processes still running after batch-done")

    def assert_encoder_and_stage(self, summary, progress, slow_text, size_label):
        workers = re.fullmatch(
            r"Modo Turbo GPU \+ CPU · (\d+) vídeo\(s\) simultâneo\(s\) · 1080p · sem áudio"
            + re.escape(slow_text) + " · " + size_label, progress["stage"])
        self.assertIsNotNone(workers, progress["stage"])
        count = int(workers.group(1))
        self.assertTrue(1 <= count <= progress["totalFiles"], count)
        # The encoder found on this machine, with the number of parallel encodes.
        label = summary["encoderLabel"]
        self.assertIn(label.removesuffix(f" · {count}× paralelo") if count >= 2 else label,
                      ENCODER_LABELS)
        self.assertEqual(progress["encoderLabel"], label)


class ExportTest(ExportFixture):
    def check_batch(self, start_id, videos, numbers, slow_all, size_label, dest=None):
        """Checks a batch of the three short clips into `dest` that ran to its end."""
        dest = dest or self.out
        summary = self.wait_done(dest)
        lines, done_at = self.assert_one_done(dest)
        self.assertEqual(list(summary), SUMMARY_KEYS)
        names = [output_name(n) for n in numbers]
        self.assertLessEqual(set(names), set(os.listdir(self.out)))
        self.assertEqual([name for name in os.listdir(self.out) if TEMPORARY.match(name)], [])
        self.assertEqual(
            {key: value for key, value in summary.items()
             if key not in ("elapsedSec", "encoderLabel")},
            {"exportedCount": 3, "failedCount": 0, "cancelled": False,
             "totalInputBytes": sum(video["sizeBytes"] for video in videos),
             "totalOutputBytes": sum(os.path.getsize(os.path.join(self.out, n)) for n in names),
             "destDir": dest, "errors": [], "slowEnabled": slow_all,
             # With slowAll off the 120 fps clip counts in none of the three.
             "slowAppliedCount": 1 if slow_all else 0, "slowAlreadyCount": 0,
             "slowLowFpsCount": 2})
        self.assertGreater(summary["elapsedSec"], 0)

        start_at = next(index for index, message in enumerate(lines)
                        if message.get("id") == start_id)
        progress = progress_after(lines, start_at, 3)
        self.assertEqual(progress_after(lines, done_at, 3), [])
        slow_text = " · slow-motion 50% em 1 de 3" if slow_all else ""
        for payload in progress:
            self.assertEqual(list(payload), PROGRESS_KEYS)
            self.assert_encoder_and_stage(summary, payload, slow_text, size_label)
        first, last = progress[0], progress[-1]
        self.assertEqual((first["currentIndex"], first["activeWorkers"], first["currentFileName"],
                          first["outputFileName"]), (0, 0, "Finalizando...", "—"))
        self.assertEqual((last["currentIndex"], last["activeWorkers"], last["overallPercent"]),
                         (3, 0, 99.9))
        counts = [payload["currentIndex"] for payload in progress]
        self.assertEqual(counts, sorted(counts))

        # Output in request order; the slowed 120 fps clip plays at 60 fps, twice as long.
        for video, name in zip(videos, names):
            report = ffprobe(os.path.join(self.out, name))
            [stream] = report["streams"]  # video only: no audio
            slowed = slow_all and video["fileName"] == "b.mp4"
            with self.subTest(name, source=video["fileName"]):
                self.assertEqual((stream["width"], stream["height"]),
                                 (video["outWidth"], video["outHeight"]))
                self.assertEqual(stream["avg_frame_rate"], "60/1" if slowed else "30/1")
                self.assertEqual(report["format"].get("tags", {}).get("comment"),
                                 SLOW_MARK if slowed else None)
                if slowed:
                    self.assertAlmostEqual(float(report["format"]["duration"]),
                                           2 * video["durationSec"], delta=0.05)
        return names

    def test_a_preset_batch_exports_every_video_and_marks_the_slowed_one(self):
        videos = self.scan(self.short)
        sources = {name: os.stat(os.path.join(self.short, name)) for name, _ in SHORT_CLIPS}
        start_id = self.start(videos, self.out)
        # An empty list is refused and leaves the running batch alone.
        reply = self.core.call("start_batch_export", {"req": self.request([], self.out)})
        self.assertEqual((reply["ok"], reply["error"]),
                         (False, "Nenhum vídeo na fila para exportar."))
        names = self.check_batch(start_id, videos, (1, 2, 3), True, "Leve")
        self.assertEqual(sorted(os.listdir(self.out)), names)
        # The sources were only read.
        for name, before in sources.items():
            after = os.stat(os.path.join(self.short, name))
            self.assertEqual((after.st_size, after.st_mtime_ns),
                             (before.st_size, before.st_mtime_ns))

        # Scanned again, the slowed export is known to be slow already.
        exported = {item["fileName"]: item for item in self.scan(self.out)}
        self.assertEqual(
            [(exported[n]["alreadySlow"], exported[n]["slowSource"], exported[n]["slowStatus"])
             for n in names],
            [(False, "", "lowFps"), (True, "vidora", "alreadySlow"), (False, "", "lowFps")])
        self.assertEqual(exported[names[1]]["slowNote"], "já exportado com slow pelo Vidora")

    def test_batches_into_one_folder_number_after_the_files_already_there(self):
        videos = self.scan(self.short)
        start_id = self.start(videos, self.out, presetId="auto")
        first = self.check_batch(start_id, videos, (1, 2, 3), True, "Leve")
        with open(os.path.join(self.out, first[0]), "rb") as kept:
            kept_bytes = kept.read()
        # The same folder again, spelled with a final separator so that the two
        # summaries, which repeat destDir as sent, tell themselves apart.
        again = os.path.join(self.out, "")
        start_id = self.start(videos, again, slowAll=False, sizeMode="high")
        second = self.check_batch(start_id, videos, (4, 5, 6), False, "Alto", again)
        self.assertEqual(sorted(os.listdir(self.out)), first + second)
        with open(os.path.join(self.out, first[0]), "rb") as kept:
            self.assertEqual(kept.read(), kept_bytes)


class ExportErrorTest(ExportFixture):
    def test_requests_that_start_no_batch(self):
        videos = self.scan(self.short)
        base = {"req": self.request(videos, self.out)}
        cases = [
            ({"req": self.request([], self.out)}, "Nenhum vídeo na fila para exportar."),
            ({"req": {key: value for key, value in base["req"].items() if key != "destDir"}},
             "invalid args `req` for command `start_batch_export`: missing field `destDir`"),
            ({"req": dict(base["req"], sharpness="Precise")},
             "invalid args `req` for command `start_batch_export`: unknown variant `Precise`, "
             "expected one of `off`, `soft`, `precise`, `strong`"),
            ({"req": "everything"}, "invalid args `req` for command `start_batch_export`: "
                                    "invalid type: string \"everything\", expected struct "
                                    "ExportRequest"),
            ({}, "invalid args `req` for command `start_batch_export`:"),
        ]
        for args, error in cases:
            with self.subTest(error):
                reply = self.core.call("start_batch_export", args)
                self.assertFalse(reply["ok"])
                self.assertTrue(reply["error"].startswith(error), reply["error"])
        self.assertIsNone(self.core.value("cancel_batch_export"))  # no batch yet: fine
        self.settle()
        self.assertEqual(self.core.events(), [])
        self.assertEqual(os.listdir(self.out), [])

    def test_a_destination_under_a_file_fails_the_whole_batch_at_once(self):
        videos = self.scan(self.short)
        blocker = os.path.join(self.out, "a-file")
        with open(blocker, "w") as text:
            text.write("in the way\n")
        dest = os.path.join(blocker, "exports")
        self.start(videos, dest)
        summary = self.wait_done(dest)
        error_prefix = "Não foi possível criar pasta de destino: "
        self.assertEqual(len(summary["errors"]), 1)
        self.assertRegex(summary["errors"][0], "^" + error_prefix + r".+ \(os error \d+\)$")
        self.assertEqual(
            summary,
            {"exportedCount": 0, "failedCount": 3, "cancelled": False, "elapsedSec": 0.0,
             "totalInputBytes": 0, "totalOutputBytes": 0, "destDir": dest, "encoderLabel": "",
             "errors": summary["errors"], "slowEnabled": True, "slowAppliedCount": 0,
             "slowAlreadyCount": 0, "slowLowFpsCount": 0})
        self.assert_one_done(dest)
        self.assertEqual(self.core.events("batch-progress"), [])
        self.assertEqual(os.listdir(self.out), ["a-file"])

    def test_a_video_that_cannot_be_read_fails_alone(self):
        videos = self.scan(self.short)
        gone = dict(videos[1], path=os.path.join(self.root, "gone.mp4"), fileName="gone.mp4")
        start_id = self.start([videos[0], gone, videos[2]], self.out)
        summary = self.wait_done(self.out)
        self.assertEqual((summary["exportedCount"], summary["failedCount"], summary["cancelled"]),
                         (2, 1, False), summary)
        [error] = summary["errors"]
        self.assertTrue(error.startswith("gone.mp4: "), error)
        self.assertEqual(summary["totalInputBytes"],
                         videos[0]["sizeBytes"] + videos[2]["sizeBytes"])
        # The failed video's number stays free; nothing of it is left.
        self.assertEqual(sorted(os.listdir(self.out)), [output_name(1), output_name(3)])
        lines, _ = self.assert_one_done(self.out)
        start_at = next(i for i, message in enumerate(lines) if message.get("id") == start_id)
        self.assertEqual(progress_after(lines, start_at, 3)[-1]["currentIndex"], 3)


class CancelTest(ExportFixture):
    def assert_only_finished_files(self, dest, summary, count):
        names = sorted(os.listdir(dest))
        self.assertEqual(len(names), summary["exportedCount"], names)
        for name in names:
            self.assertIn(name, [output_name(n) for n in range(1, count + 1)])
            self.assertIsNone(TEMPORARY.match(name))

    def test_a_cancel_stops_the_batch_with_one_summary(self):
        videos = self.scan(self.long)
        self.start(videos, self.out, slowAll=False)
        self.core.wait_event("batch-progress", lambda progress: progress["activeWorkers"] >= 1)
        self.assertIsNone(self.core.value("cancel_batch_export"))
        summary = self.wait_done(self.out)
        self.assert_ffmpeg_ended()
        self.assertTrue(summary["cancelled"])
        # Jobs in hand at the cancel are counted nowhere and leave no text.
        self.assertLess(summary["exportedCount"] + summary["failedCount"], len(videos))
        self.assertEqual((summary["failedCount"], summary["errors"]), (0, []))
        self.assert_only_finished_files(self.out, summary, len(videos))
        lines, done_at = self.assert_one_done(self.out)
        self.assertEqual(progress_after(lines, done_at, len(videos)), [])
        self.assertIsNone(self.core.value("cancel_batch_export"))  # after the end: no effect

    def test_a_second_start_cancels_the_first_batch(self):
        long_videos = self.scan(self.long)
        short_videos = self.scan(self.short)
        first_dest = os.path.join(self.out, "first")
        second_dest = os.path.join(self.out, "second")
        self.start(long_videos, first_dest, slowAll=False)
        self.core.wait_event("batch-progress", lambda progress: progress["totalFiles"] == 5
                             and progress["activeWorkers"] >= 1)
        self.start(short_videos, second_dest)
        first = self.wait_done(first_dest)
        second = self.wait_done(second_dest)
        self.assertTrue(first["cancelled"])
        self.assert_only_finished_files(first_dest, first, len(long_videos))
        self.assertEqual((second["cancelled"], second["exportedCount"], second["failedCount"]),
                         (False, 3, 0), second)
        self.assertEqual(sorted(os.listdir(second_dest)), [output_name(n) for n in (1, 2, 3)])
        self.assert_ffmpeg_ended()
        lines, first_done_at = self.assert_one_done(first_dest)
        self.assertEqual(progress_after(lines, first_done_at, len(long_videos)), [])
        self.assert_one_done(second_dest)


def adopt_orphans(adopt):
    """Makes this process the parent of its orphaned descendants, or stops."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, int(adopt), 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def ffmpeg_children(core):
    def command(pid):
        try:
            with open(f"/proc/{pid}/comm") as comm:
                return comm.read().strip()
        except OSError:
            return ""
    return [pid for pid in child_pids(core) if command(pid) == "ffmpeg"]


class KilledProgramTest(ExportFixture):
    """A program killed mid-batch runs none of its own clean-up."""

    def test_its_encodes_end_with_it_and_the_next_batch_clears_what_it_left(self):
        adopt_orphans(True)
        self.addCleanup(adopt_orphans, False)
        videos = self.scan(self.long)
        self.start(videos, self.out, slowAll=False)
        # A worker has taken a job; its ffmpeg starts right after, and nothing
        # announces that, so the process table is looked at until it shows.
        self.core.wait_event("batch-progress", lambda progress: progress["activeWorkers"] >= 1)
        deadline = time.monotonic() + DEFAULT_TIMEOUT_S
        while not (encodes := ffmpeg_children(self.core)) and time.monotonic() < deadline:
            time.sleep(0.005)
        self.assertNotEqual(encodes, [], "no encode started")
        self.core.process.send_signal(signal.SIGKILL)
        self.core.process.wait()
        self.core.process.stdin.close()
        # Its orphans are this test's children now: each must have been killed,
        # not have run on to the end of its encode.
        for pid in encodes:
            _, status = os.waitpid(pid, 0)
            self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL,
                            f"ffmpeg {pid} ended with status {status}")
        left = [name for name in os.listdir(self.out) if LEFTOVER.match(name)]
        self.assertNotEqual(left, [], "the killed batch left no files to clear")
        finished_before = sorted(name for name in os.listdir(self.out) if not LEFTOVER.match(name))

        self.core = Headless()
        self.addCleanup(self.core.close)
        short = self.scan(self.short)
        self.start(short, self.out)
        summary = self.wait_done(self.out)
        self.assertEqual((summary["exportedCount"], summary["failedCount"]), (3, 0), summary)
        names = sorted(os.listdir(self.out))
        self.assertEqual([name for name in names if name.startswith(".")], [])
        self.assertEqual(len(names), len(finished_before) + 3, names)
        for name in names:
            report = ffprobe(os.path.join(self.out, name))
            self.assertEqual([stream["codec_type"] for stream in report.get("streams", [])],
                             ["video"], name)


if __name__ == "__main__":
    unittest.main()


class NonAsciiPathTest(ExportFixture):
    """Folders and files named outside ASCII, as users name them, are found,
    probed, copied for the preview and exported to, byte for byte."""

    def test_scan_preview_copy_and_export(self):
        source = os.path.join(self.root, "Vídeos do João")
        os.makedirs(source, exist_ok=True)
        make_clip(os.path.join(source, "Ação 1.mp4"), *SHORT_CLIPS[0][1])
        videos = self.scan(source)
        self.assertEqual([(v["fileName"], v["path"]) for v in videos],
                         [("Ação 1.mp4", os.path.join(source, "Ação 1.mp4"))])
        self.assertGreater(videos[0]["width"], 0)

        copy_url = self.core.value("prepare_preview_proxy", {"id": videos[0]["id"]})
        self.assertTrue(copy_url.endswith("_proxy"), copy_url)

        dest = os.path.join(self.out, "Exportações", "Férias")
        self.start(videos, dest, slowAll=False)
        summary = self.wait_done(dest)
        self.assertEqual((summary["exportedCount"], summary["errors"]), (1, []), summary)
        self.assertEqual(os.listdir(dest), [output_name(1)])
        self.assertEqual(ffprobe(os.path.join(dest, output_name(1)))["streams"][0]["codec_type"],
                         "video")


def first_frame_grey(path):
    """The mean grey level (0-255) of the first frame of `path`."""
    result = subprocess.run([FFMPEG, "-v", "error", "-i", os.fspath(path), "-frames:v", "1",
                             "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                            capture_output=True, check=True, timeout=DEFAULT_TIMEOUT_S)
    return sum(result.stdout) / len(result.stdout)


class NamesWithoutTextTest(ExportFixture):
    """A name in Latin-1 beside the name its text form spells, with U+FFFD:
    both records carry one path text, and each is still analysed and
    exported from its own file."""

    # (name as bytes, colour, width, height): a bright picture and a dark one
    # of different sizes, so that a file read for the other shows.
    TWINS = [(b"caf\xe9.mp4", "white", 64, 48),
             ("caf\ufffd.mp4".encode("utf-8"), "black", 96, 64)]

    def test_each_is_analysed_and_exported_from_its_own_file(self):
        source = os.path.join(self.root, "twins")
        os.makedirs(source, exist_ok=True)
        for name, colour, width, height in self.TWINS:
            # Made under a plain name, which the clip cache can spell.
            made = make_clip(os.path.join(source, f"{colour}.mp4"),
                             *lavfi_clip_args(f"color=c={colour}:size={width}x{height}:rate=30", 6))
            os.rename(made, os.path.join(os.fsencode(source), name))
        videos = self.scan(source)
        self.assertEqual(len(videos), 2, videos)
        text = os.path.join(source, "caf\ufffd.mp4")
        self.assertEqual([v["path"] for v in videos], [text, text])
        # The name that is not text is listed under the scan's stand-in name.
        twin_of = {"video.mp4": self.TWINS[0], "caf\ufffd.mp4": self.TWINS[1]}

        for video in videos:
            _, colour, width, height = twin_of[video["fileName"]]
            with self.subTest(colour=colour):
                self.assertEqual((video["width"], video["height"]), (width, height))
                luma = self.core.value("analyze_video", {"id": video["id"]})["avgLuma"]
                self.assertEqual(luma > 128, colour == "white", luma)

        self.start(videos, self.out, presetId="natural_nitido", intensity=0, sharpness="off",
                   slowAll=False)
        summary = self.wait_done(self.out)
        self.assertEqual((summary["exportedCount"], summary["errors"]), (2, []), summary)
        for number, video in enumerate(videos, start=1):
            _, colour, width, height = twin_of[video["fileName"]]
            with self.subTest(colour=colour):
                output = os.path.join(self.out, output_name(number))
                [stream] = ffprobe(output)["streams"]
                self.assertEqual((stream["width"], stream["height"]), (width, height))
                grey = first_frame_grey(output)
                self.assertEqual(grey > 128, colour == "white", grey)

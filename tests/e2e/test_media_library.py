"""The media library end to end: folder scan, media server, preview copies,
exposure analysis, presets and the version, through vidora-headless with the
real ffprobe, ffmpeg and curl."""

import json
import os
import re
import shutil
import unittest

from headless import (H264, Headless, class_temp_folder, curl, ffprobe, lavfi_clip_args,
                      make_clip, messages, raw_answer)

PAGE_ORIGIN = "http://page.test"

VIDEO_ITEM_KEYS = [
    "id", "path", "fileName", "sizeBytes", "width", "height", "outWidth", "outHeight",
    "durationSec", "fps", "hasAudio", "isHdr", "streamUrl", "alreadySlow", "slowNote",
    "slowSource", "slowStatus", "slowOutFps",
]

# The library folder: name, how it is made, and what the scan must report for
# it (None: not listed). Listed names come in byte-wise case-folded order.
LIBRARY = [
    ("clip2.MOV", lavfi_clip_args("testsrc=size=64x64:rate=30", 6),
     dict(width=64, height=64, fps="30.0", hasAudio=False, slowStatus="lowFps", slowOutFps=30,
          mime="video/quicktime")),
    ("clip10.mp4", ("-f", "lavfi", "-i", "testsrc=size=160x90:rate=30000/1001",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                    "-frames:v", "6", "-shortest", *H264, "-c:a", "aac"),
     dict(width=160, height=90, fps="29.97002997002997", hasAudio=True, slowStatus="lowFps",
          slowOutFps=30, mime="video/mp4")),
    ("_intro.mkv", lavfi_clip_args("testsrc=size=64x64:rate=120", 12),
     dict(width=64, height=64, fps="120.0", hasAudio=False, slowStatus="eligible",
          slowOutFps=60, mime="video/x-matroska")),
    # ffprobe cannot read it: the probe's defaults, still listed.
    ("fake.mp4", None,
     dict(width=1920, height=1080, fps="30.0", hasAudio=False, slowStatus="lowFps",
          slowOutFps=30, mime="video/mp4", outWidth=1920, outHeight=1080)),
    # A display matrix of 90 degrees: shown as 90 x 160.
    ("rotated.mp4", lavfi_clip_args("testsrc=size=160x90:rate=25", 5),
     dict(width=90, height=160, fps="25.0", hasAudio=False, slowStatus="lowFps",
          slowOutFps=30, mime="video/mp4")),
    ("notes.txt", None, None),
    (".hidden.mp4", lavfi_clip_args("testsrc=size=64x64:rate=30", 6), None),
]
LISTED = ["_intro.mkv", "clip10.mp4", "clip2.MOV", "fake.mp4", "rotated.mp4"]

NOT_FOUND_HEAD = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"


def make_library(folder):
    os.makedirs(folder)
    os.mkdir(os.path.join(folder, "sub.mp4"))  # a folder with a video's name
    for name, recipe, _ in LIBRARY:
        path = os.path.join(folder, name)
        if name == "rotated.mp4":
            make_clip(path, *recipe, remux=("-metadata:s:v", "rotate=90"))
        elif recipe is None:
            with open(path, "w") as text:
                text.write("not a video\n" * 20)
        else:
            make_clip(path, *recipe)


def origin_line(origin):
    return f"Access-Control-Allow-Origin: {origin}\r\n" if origin else ""


def full_head(mime, size, origin=None):
    return (f"HTTP/1.1 200 OK\r\nContent-Type: {mime}\r\nContent-Length: {size}\r\n"
            f"Accept-Ranges: bytes\r\n{origin_line(origin)}Connection: close\r\n\r\n")


def partial_head(mime, start, end, size, origin=None):
    return (f"HTTP/1.1 206 Partial Content\r\nContent-Type: {mime}\r\n"
            f"Content-Length: {end - start + 1}\r\nContent-Range: bytes {start}-{end}/{size}\r\n"
            f"Accept-Ranges: bytes\r\n{origin_line(origin)}Connection: close\r\n\r\n")


def options_head(origin=None):
    return (f"HTTP/1.1 204 No Content\r\n{origin_line(origin)}"
            "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\r\n"
            "Access-Control-Allow-Headers: Range\r\n\r\n")


class LibraryFixture(unittest.TestCase):
    """The library folder, and preview copies kept in a folder of the test."""

    @classmethod
    def setUpClass(cls):
        cls.root = class_temp_folder(cls)
        cls.library = os.path.join(cls.root, "library")
        make_library(cls.library)
        # Preview copies go to the temporary folder: keep them in ours.
        cls.copies = os.path.join(cls.root, "copies")
        os.mkdir(cls.copies)
        cls.env = dict(os.environ, TMPDIR=cls.copies)

    def start_core(self):
        core = Headless("--page-origin", PAGE_ORIGIN, env=self.env)
        self.addCleanup(core.close)
        return core

    def scan(self, core, folder=None):
        return core.value("scan_folder", {"path": folder or self.library})

    def file_bytes(self, name, folder=None):
        with open(os.path.join(folder or self.library, name), "rb") as data:
            return data.read()


class ScanTest(LibraryFixture):
    def test_lists_the_videos_in_name_order_with_their_probed_fields(self):
        core = self.start_core()
        call_id = core.send("scan_folder", {"path": self.library})
        line = raw_answer(core, call_id)
        items = core.answer(call_id)["value"]
        self.assertEqual(self.scan(core), items)  # the same ids and addresses again
        self.assertEqual([item["fileName"] for item in items], LISTED)
        expected = {name: fields for name, _, fields in LIBRARY}
        for position, item in enumerate(items, start=1):
            name = item["fileName"]
            want = expected[name]
            path = os.path.join(self.library, name)
            with self.subTest(name):
                self.assertEqual(list(item), VIDEO_ITEM_KEYS)
                self.assertEqual(item["id"], f"v{position:04d}")
                self.assertEqual(item["path"], path)
                self.assertEqual(item["sizeBytes"], os.path.getsize(path))
                self.assertEqual((item["width"], item["height"]), (want["width"], want["height"]))
                self.assertEqual((item["outWidth"], item["outHeight"]),
                                 (want.get("outWidth", want["width"]),
                                  want.get("outHeight", want["height"])))
                self.assertEqual(item["hasAudio"], want["hasAudio"])
                self.assertFalse(item["isHdr"])
                self.assertEqual(item["streamUrl"],
                                 f"http://127.0.0.1:{core.media_port}/video/{item['id']}")
                self.assertEqual((item["alreadySlow"], item["slowNote"], item["slowSource"]),
                                 (False, "", ""))
                self.assertEqual((item["slowStatus"], item["slowOutFps"]),
                                 (want["slowStatus"], want["slowOutFps"]))
                duration = ffprobe(path).get("format", {}).get("duration")
                self.assertEqual(item["durationSec"], float(duration) if duration else 0.0)
                # The frame rate as the core wrote it, in the line as printed.
                self.assertRegex(line, f'"fileName":"{re.escape(name)}",[^{{}}]*'
                                       f'"fps":{re.escape(want["fps"])},')
        # Compact, keys in order, numbers in their shortest form: writing the
        # parsed answer again the same way gives the very same line.
        self.assertEqual(json.dumps(json.loads(line), ensure_ascii=False, separators=(",", ":")),
                         line)

    def test_errors_leave_the_earlier_scan_in_place(self):
        core = self.start_core()
        items = self.scan(core)
        only_text = os.path.join(self.root, "only-text")
        os.makedirs(only_text, exist_ok=True)
        with open(os.path.join(only_text, "readme.txt"), "w") as text:
            text.write("no video here\n")
        no_videos = "Nenhum vídeo encontrado nesta pasta (.mp4, .mov, .m4v, .mkv)."
        cases = [
            ({"path": os.path.join(self.root, "missing")}, "Pasta de origem inválida."),
            ({"path": os.path.join(self.library, "clip10.mp4")}, "Pasta de origem inválida."),
            ({"path": ""}, "Pasta de origem inválida."),
            ({"path": only_text}, no_videos),
            ({"path": 5}, "invalid args `path` for command `scan_folder`: "
                          "invalid type: integer `5`, expected a string"),
            ({"path": None}, "invalid args `path` for command `scan_folder`:"),
            ({}, "invalid args `path` for command `scan_folder`:"),
        ]
        first = items[0]
        for args, error in cases:
            with self.subTest(args=args):
                reply = core.call("scan_folder", args)
                self.assertFalse(reply["ok"])
                if error.endswith(":"):
                    self.assertTrue(reply["error"].startswith(error), reply["error"])
                else:
                    self.assertEqual(reply["error"], error)
                fetched = curl(first["streamUrl"])
                self.assertEqual(fetched.status, 200)
                self.assertEqual(fetched.body, self.file_bytes(first["fileName"]))
        # The scanned records too are still the earlier scan's.
        self.assertEqual(core.value("analyze_video", {"id": items[-1]["id"]})["videoId"],
                         items[-1]["id"])

    def test_a_new_scan_retires_the_addresses_of_the_old_one(self):
        core = self.start_core()
        old = self.scan(core)
        proxy_url = core.value("prepare_preview_proxy", {"id": "v0003"})
        self.assertEqual(curl(proxy_url).status, 200)
        other = os.path.join(self.root, "other")
        os.makedirs(other, exist_ok=True)
        make_clip(os.path.join(other, "solo.mp4"),
                  *lavfi_clip_args("testsrc=size=64x64:rate=30", 3))
        new = self.scan(core, other)
        self.assertEqual([(item["id"], item["fileName"]) for item in new], [("v0001", "solo.mp4")])
        # The id v0001 now streams the new file; every other old address is gone.
        self.assertEqual(new[0]["streamUrl"], old[0]["streamUrl"])
        self.assertEqual(curl(new[0]["streamUrl"]).body, self.file_bytes("solo.mp4", other))
        for url in [item["streamUrl"] for item in old[1:]] + [proxy_url]:
            with self.subTest(url):
                self.assertEqual(curl(url).head, NOT_FOUND_HEAD)
        self.assertEqual(core.call("analyze_video", {"id": old[1]["id"]})["error"],
                         "Vídeo não encontrado.")
        self.assertEqual(core.call("prepare_preview_proxy", {"id": old[1]["id"]})["error"],
                         "Vídeo não encontrado.")

    def test_a_long_scan_does_not_hold_up_a_short_call(self):
        many = os.path.join(self.root, "many")
        os.makedirs(many, exist_ok=True)
        clip = make_clip(os.path.join(many, "clip00.mp4"),
                         *lavfi_clip_args("testsrc=size=64x64:rate=30", 3))
        for number in range(1, 12):
            shutil.copyfile(clip, os.path.join(many, f"clip{number:02d}.mp4"))
        core = self.start_core()
        scan_id = core.send("scan_folder", {"path": many})
        presets_id = core.send("get_presets")
        core.answer(scan_id)
        order = [message.get("id") for message in messages(core)]
        self.assertLess(order.index(presets_id), order.index(scan_id))
        self.assertEqual(len(core.answer(scan_id)["value"]), 12)


class MediaServerTest(LibraryFixture):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.core = Headless("--page-origin", PAGE_ORIGIN, env=cls.env)
        cls.addClassCleanup(cls.core.close)
        cls.items = cls.core.value("scan_folder", {"path": cls.library})
        cls.port = cls.core.media_port
        cls.mime = {name: want["mime"] for name, _, want in LIBRARY if want}

    def test_each_stream_address_serves_its_file(self):
        for item in self.items:
            data = self.file_bytes(item["fileName"])
            head = full_head(self.mime[item["fileName"]], len(data))
            with self.subTest(item["fileName"]):
                reply = curl(item["streamUrl"])
                self.assertEqual((reply.head, reply.body), (head, data))
                reply = curl(item["streamUrl"], "-I")
                self.assertEqual((reply.head, reply.body), (head, b""))

    def test_ranges_are_served_as_partial_content(self):
        item = self.items[1]
        data = self.file_bytes(item["fileName"])
        size = len(data)
        # (curl options, first and last byte); None: the whole file with 200.
        cases = [
            (("-H", "Range: bytes=0-99"), (0, 99)),
            (("-r", "100-199"), (100, 199)),
            (("-r", "10-"), (10, size - 1)),
            (("-r", "-50"), (size - 50, size - 1)),
            (("-r", f"{size - 5}-{size + 1000}"), (size - 5, size - 1)),
            (("-H", "Range: bytes=0-10,20-30"), (0, 10)),
            (("-H", f"Range: bytes={size}-"), None),  # never 416
            (("-H", "Range: bytes=abc"), None),
        ]
        for options, byte_range in cases:
            with self.subTest(options=options):
                reply = curl(item["streamUrl"], *options)
                if byte_range is None:
                    self.assertEqual(reply.head, full_head("video/mp4", size))
                    self.assertEqual(reply.body, data)
                else:
                    start, end = byte_range
                    self.assertEqual(reply.head, partial_head("video/mp4", start, end, size))
                    self.assertEqual(reply.body, data[start:end + 1])
        reply = curl(item["streamUrl"], "-I", "-r", "0-99")
        self.assertEqual((reply.head, reply.body), (partial_head("video/mp4", 0, 99, size), b""))

    def test_options_names_the_methods_for_any_target(self):
        for target in [self.items[0]["streamUrl"], f"http://127.0.0.1:{self.port}/anything"]:
            with self.subTest(target):
                reply = curl(target, "-X", "OPTIONS")
                self.assertEqual(reply.status, 204)
                self.assertEqual(reply.header("Access-Control-Allow-Methods"),
                                 "GET, HEAD, OPTIONS")
                self.assertEqual((reply.head, reply.body), (options_head(), b""))

    def test_targets_outside_the_registry_get_404(self):
        base = f"http://127.0.0.1:{self.port}"
        for target in ["/video/v9999", "/video/", "/", "/video/v0001/more", "/VIDEO/v0001",
                       "/video/v0001_proxy"]:
            with self.subTest(target):
                self.assertEqual(curl(base + target).head, NOT_FOUND_HEAD)
        reply = curl(f"{base}/video/v0002?t=3")  # a query is ignored
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.body, self.file_bytes("clip10.mp4"))

    def test_only_requests_for_this_server_by_name_are_served(self):
        url = self.items[1]["streamUrl"]
        data = self.file_bytes("clip10.mp4")
        port = self.port
        cases = [
            (None, 200),  # curl's own: 127.0.0.1:<port>
            ("Host:", 404),  # no Host line at all: browsers always send one
            (f"Host: localhost:{port}", 200),
            (f"Host: evil.example:{port}", 404),
            (f"hOsT: evil.example:{port}", 404),  # header names in any case
            ("Host: evil.example", 404),
            (f"Host: 127.0.0.1:{port + 1}", 404),
            ("Host: 127.0.0.1", 404),
            (f"Host: 127.0.0.1:{port}.evil.example", 404),
        ]
        for host, status in cases:
            with self.subTest(host):
                reply = curl(url, *(("-H", host) if host else ()))
                self.assertEqual(reply.status, status)
                if status == 200:
                    self.assertEqual(reply.body, data)
                else:
                    self.assertEqual(reply.head, NOT_FOUND_HEAD)

    def test_the_page_origin_alone_is_named_back(self):
        item = self.items[2]
        size = item["sizeBytes"]
        mime = self.mime[item["fileName"]]
        for origin, allowed in [(PAGE_ORIGIN, PAGE_ORIGIN), ("http://other.test", None),
                                ("http://page.test.evil", None), (None, None)]:
            origin_option = ("-H", f"Origin: {origin}") if origin else ()
            with self.subTest(origin):
                self.assertEqual(curl(item["streamUrl"], *origin_option).head,
                                 full_head(mime, size, allowed))
                self.assertEqual(curl(item["streamUrl"], "-r", "0-99", *origin_option).head,
                                 partial_head(mime, 0, 99, size, allowed))
                self.assertEqual(curl(item["streamUrl"], "-X", "OPTIONS", *origin_option).head,
                                 options_head(allowed))
                self.assertEqual(curl(f"http://127.0.0.1:{self.port}/video/v9999",
                                      *origin_option).head, NOT_FOUND_HEAD)


class CommandTest(LibraryFixture):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.core = Headless(env=cls.env)
        cls.addClassCleanup(cls.core.close)
        cls.items = cls.core.value("scan_folder", {"path": cls.library})

    def copy_files(self, video_id):
        return [name for name in os.listdir(self.copies) if f"_{video_id}_" in name]

    def test_preview_copy_is_made_once_and_served(self):
        video_id = "v0001"  # _intro.mkv, 120 fps
        url = self.core.value("prepare_preview_proxy", {"id": video_id})
        self.assertEqual(url, f"http://127.0.0.1:{self.core.media_port}/video/{video_id}_proxy")
        [name] = self.copy_files(video_id)
        self.assertRegex(name, rf"^vidora_preview_{video_id}_[0-9a-f]{{16}}\.mp4$")
        copy = os.path.join(self.copies, name)
        made = os.stat(copy)

        fetched = os.path.join(self.root, "fetched.mp4")
        with open(fetched, "wb") as out:
            reply = curl(url)
            self.assertEqual(reply.status, 200)
            self.assertEqual(reply.header("Content-Type"), "video/mp4")
            out.write(reply.body)
        with open(copy, "rb") as data:
            self.assertEqual(reply.body, data.read())
        [stream] = ffprobe(fetched)["streams"]
        self.assertEqual((stream["codec_name"], stream["pix_fmt"]), ("h264", "yuv420p"))
        self.assertLessEqual(stream["height"], 720)
        self.assertEqual((stream["width"], stream["height"]), (64, 64))  # never enlarged
        self.assertEqual(stream["avg_frame_rate"], "30/1")

        # Asked again: the same address and the same file, not a new ffmpeg run.
        self.assertEqual(self.core.value("prepare_preview_proxy", {"id": video_id}), url)
        self.assertEqual(self.copy_files(video_id), [name])
        again = os.stat(copy)
        self.assertEqual((again.st_ino, again.st_mtime_ns), (made.st_ino, made.st_mtime_ns))

    def test_preview_copy_failures(self):
        cases = [
            ("v9999", "Vídeo não encontrado."),
            ("", "Vídeo não encontrado."),
            ("v0004", "Não foi possível gerar a prévia compatível deste vídeo."),  # fake.mp4
        ]
        for video_id, error in cases:
            with self.subTest(video_id):
                reply = self.core.call("prepare_preview_proxy", {"id": video_id})
                self.assertEqual((reply["ok"], reply["error"]), (False, error))
        # The failed copy is neither registered nor left behind.
        proxy = f"http://127.0.0.1:{self.core.media_port}/video/v0004_proxy"
        self.assertEqual(curl(proxy).head, NOT_FOUND_HEAD)
        self.assertEqual(self.copy_files("v0004"), [])
        reply = self.core.call("prepare_preview_proxy", {"id": 1})
        self.assertFalse(reply["ok"])
        self.assertTrue(reply["error"].startswith(
            "invalid args `id` for command `prepare_preview_proxy`:"), reply["error"])

    def test_analysis_of_a_scanned_video(self):
        call_id = self.core.send("analyze_video", {"id": "v0002"})
        result = self.core.answer(call_id)["value"]
        self.assertEqual(list(result), ["videoId", "avgLuma", "contrastSpread", "avgSat", "isHdr",
                                        "summary", "params"])
        self.assertEqual(list(result["params"]),
                         ["brightness", "contrast", "gamma", "saturation", "vibrance",
                          "temperature", "shadowRgb", "highlightRgb", "sharpness"])
        self.assertEqual((result["videoId"], result["isHdr"]), ("v0002", False))
        self.assertTrue(result["summary"].endswith(" · nitidez precisa"), result["summary"])
        self.assertGreaterEqual(result["contrastSpread"], 20)
        self.assertIn('"sharpness":0.8}', raw_answer(self.core, call_id))

    def test_analysis_without_measurements_takes_the_defaults(self):
        call_id = self.core.send("analyze_video", {"id": "v0004"})  # fake.mp4
        self.assertEqual(
            raw_answer(self.core, call_id),
            '{"id":%d,"ok":true,"value":{"videoId":"v0004","avgLuma":118.0,'
            '"contrastSpread":187.0,"avgSat":32.0,"isHdr":false,'
            '"summary":"exposição ajustada · nitidez precisa","params":{"brightness":0.008941176,'
            '"contrast":1.07,"gamma":1.0152941,"saturation":1.08,"vibrance":0.11,'
            '"temperature":0.0,"shadowRgb":[0.0,0.0,0.0],"highlightRgb":[0.0,0.0,0.0],'
            '"sharpness":0.8}}}' % call_id)

    def test_analysis_of_an_unknown_video_is_refused(self):
        for video_id in ["v9999", "V0001", "v0001 "]:
            with self.subTest(video_id):
                reply = self.core.call("analyze_video", {"id": video_id})
                self.assertEqual((reply["ok"], reply["error"]), (False, "Vídeo não encontrado."))

    def test_presets_are_written_in_their_32_bit_form(self):
        call_id = self.core.send("get_presets", {"ignored": 1})
        line = raw_answer(self.core, call_id)
        presets = self.core.answer(call_id)["value"]
        self.assertEqual([preset["id"] for preset in presets],
                         ["auto", "esporte_vivo", "claro_limpo", "cine_quente", "dramatico",
                          "frio_urbano", "natural_nitido", "pb_contraste"])
        self.assertEqual([preset["isAuto"] for preset in presets], [True] + [False] * 7)
        self.assertEqual(list(presets[0]), ["id", "name", "tag", "description", "isAuto", "params"])
        self.assertIn('"params":{"brightness":0.01,"contrast":1.07,', line)
        self.assertIn('"shadowRgb":[-0.015,-0.005,0.02]', line)
        self.assertNotIn("0.009999", line)

    def test_app_version(self):
        call_id = self.core.send("app_version")
        self.assertEqual(raw_answer(self.core, call_id), '{"id":%d,"ok":true,"value":"0.3.4"}'
                         % call_id)


if __name__ == "__main__":
    unittest.main()

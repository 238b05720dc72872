"""The update commands end to end: vidora-headless against a local release
server, with keys and signatures made by the minisign command."""

import json
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import threading
import time
import unittest

from headless import (HEADLESS, Headless, export_request, export_videos, lavfi_clip_args,
                      make_clip)
from release_server import ReleaseServer, Route, SigningKey, make_certificate_authority

UNREACHABLE = "Não consegui falar com o servidor de atualizações. Confira a internet e tente de novo."
REFUSED_SIGNATURE = ("A atualização não passou na conferência de segurança e não foi instalada. "
                     "Baixe a versão nova pelo site.")
GENERAL = "Não foi possível atualizar agora. Baixe a versão nova pelo site. ("
PLATFORM = "linux-x86_64"
INSTALLING = "Aguarde: uma atualização do Vidora está sendo instalada."


def manifest(version, url="", signature="", **extra):
    return {"version": version, "platforms": {PLATFORM: {"url": url, "signature": signature}},
            **extra}


class UpdateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vidora-updates-")
        cls.key = SigningKey(os.path.join(cls.scratch, "trusted"))
        cls.other_key = SigningKey(os.path.join(cls.scratch, "other"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.server = ReleaseServer()
        self.addCleanup(self.server.close)

    def core(self, *extra, endpoint="/latest.json", program=HEADLESS):
        core = Headless("--update-endpoint", self.server.url(endpoint),
                        "--update-pubkey", self.key.public_base64, *extra, program=program)
        self.addCleanup(core.close)
        return core

    def check(self, core):
        return core.call("update_check")


class CheckTest(UpdateTest):
    def test_answers_by_the_endpoints_manifest(self):
        cases = [
            ("no content", Route(status=204), {"ok": True, "value": None}),
            ("older", Route(body=json.dumps(manifest("0.3.3")).encode()),
             {"ok": True, "value": None}),
            ("the same", Route(body=json.dumps(manifest("0.3.4")).encode()),
             {"ok": True, "value": None}),
            ("a pre-release of the same", Route(body=json.dumps(manifest("0.3.4-beta")).encode()),
             {"ok": True, "value": None}),
            ("a pre-release of the next",
             Route(body=json.dumps(manifest("0.3.5-beta")).encode()),
             {"ok": True, "value": {"version": "0.3.5-beta", "current": "0.3.4", "notes": "",
                                    "date": ""}}),
            ("newer, with notes and date",
             Route(body=json.dumps(manifest("0.4.0", notes="Mais rápido\nE melhor",
                                            pub_date="2025-01-05T08:00:00.120-03:00")).encode()),
             {"ok": True, "value": {"version": "0.4.0", "current": "0.3.4",
                                    "notes": "Mais rápido\nE melhor",
                                    "date": "2025-01-05 8:00:00.12 -03:00:00"}}),
            ("not found", Route(status=404, body=b"gone"), {"ok": False, "error": UNREACHABLE}),
            ("no signature at the top level",
             Route(body=json.dumps({"version": "0.4.0", "url": "http://x/y"}).encode()),
             {"ok": False, "error": REFUSED_SIGNATURE}),
        ]
        core = self.core()
        for name, route, expected in cases:
            with self.subTest(name):
                self.server.routes["/latest.json"] = route
                answer = self.check(core)
                del answer["id"]
                self.assertEqual(answer, expected)

    def test_failures_that_say_why_inside_the_general_sentence(self):
        cases = [
            ("not JSON", Route(body=b"<html>oops</html>"), "not valid JSON"),
            ("no entry for this platform",
             Route(body=json.dumps({"version": "0.4.0",
                                    "platforms": {"darwin-aarch64": {"url": "u", "signature": "s"}}
                                    }).encode()),
             PLATFORM),
        ]
        core = self.core()
        for name, route, inside in cases:
            with self.subTest(name):
                self.server.routes["/latest.json"] = route
                answer = self.check(core)
                self.assertFalse(answer["ok"])
                self.assertTrue(answer["error"].startswith(GENERAL), answer["error"])
                self.assertTrue(answer["error"].endswith(")"), answer["error"])
                self.assertIn(inside, answer["error"])

    def test_a_refused_connection_is_the_connection_sentence(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        core = Headless("--update-endpoint", "http://127.0.0.1:%d/latest.json" % port)
        self.addCleanup(core.close)
        self.assertEqual(core.call("update_check")["error"], UNREACHABLE)

    def test_asks_for_json_as_the_program(self):
        self.server.routes["/latest.json"] = Route(status=204)
        self.check(self.core())
        (path, headers), = self.server.requests
        self.assertEqual(path, "/latest.json")
        self.assertEqual(headers["Accept"], "application/json")
        self.assertEqual(headers["User-Agent"], "Vidora/0.3.4")

    def test_two_checks_at_once_both_answer(self):
        self.server.manifest("/latest.json", manifest("0.4.0"))
        core = self.core()
        first, second = core.send("update_check"), core.send("update_check")
        self.assertEqual(core.answer(first)["value"]["version"], "0.4.0")
        self.assertEqual(core.answer(second)["value"]["version"], "0.4.0")

    def test_over_tls_with_the_tests_certificate_authority(self):
        folder = os.path.join(self.scratch, "tls")
        os.makedirs(folder, exist_ok=True)
        authority, certificate = make_certificate_authority(folder)
        tls = ReleaseServer(certificate=certificate)
        self.addCleanup(tls.close)
        tls.manifest("/latest.json", manifest("0.4.0"))
        trusting = Headless("--update-endpoint", tls.url("/latest.json"), "--update-ca", authority)
        self.addCleanup(trusting.close)
        self.assertEqual(trusting.call("update_check")["value"]["version"], "0.4.0")
        # Without the authority the certificate is nobody's: no answer.
        distrusting = Headless("--update-endpoint", tls.url("/latest.json"))
        self.addCleanup(distrusting.close)
        self.assertEqual(distrusting.call("update_check")["error"], UNREACHABLE)


class InstallTest(UpdateTest):
    def offer(self, chunks, signature, content_length=True, before_chunk=None):
        self.server.manifest("/latest.json",
                             manifest("0.4.0", url=self.server.url("/release"),
                                      signature=signature))
        self.server.routes["/release"] = Route(chunks=chunks, content_length=content_length,
                                               before_chunk=before_chunk)

    def chunk_by_chunk(self, core, chunks):
        """Lets each chunk go only once the program has reported the one before."""
        def before_chunk(index):
            done = sum(len(chunk) for chunk in chunks[:index])
            core.wait_event("update_progress", lambda payload: payload["done"] == done)
        return before_chunk

    def progress(self, core):
        return [(event["event"], event["payload"]) for event in core.events()
                if event["event"] in ("update_progress", "update_installing")]

    def test_progress_per_chunk_then_installing_then_the_signatures_refusal(self):
        chunks = [b"a" * 1000, b"b" * 2000, b"c" * 500]
        for content_length, total in ((True, 3500), (False, None)):
            with self.subTest(content_length=content_length):
                core = self.core()
                # Signed, but with a key the program does not trust.
                self.offer(chunks, self.other_key.sign(b"".join(chunks)), content_length,
                           self.chunk_by_chunk(core, chunks))
                answer = core.call("update_install")
                self.assertEqual(answer["error"], REFUSED_SIGNATURE)
                self.assertEqual(self.progress(core), [
                    ("update_progress", {"done": 1000, "total": total}),
                    ("update_progress", {"done": 3000, "total": total}),
                    ("update_progress", {"done": 3500, "total": total}),
                    ("update_installing", None),
                ])

    def test_a_tampered_release_is_refused_and_the_next_call_starts_afresh(self):
        release = b"#!/bin/sh\nexit 0\n"
        self.offer([release + b"# one byte more"], self.key.sign(release))
        core = self.core()
        self.assertEqual(core.call("update_install")["error"], REFUSED_SIGNATURE)
        # Not left "running": the same failure again, not the guard's refusal.
        self.assertEqual(core.call("update_install")["error"], REFUSED_SIGNATURE)

    def test_failures_before_the_download(self):
        core = self.core()
        self.server.manifest("/latest.json", manifest("0.3.4"))
        self.assertEqual(core.call("update_install")["error"],
                         "O Vidora já está na versão mais recente.")
        self.server.manifest("/latest.json",
                             manifest("0.4.0", url=self.server.url("/missing"), signature="x"))
        error = core.call("update_install")["error"]
        self.assertEqual(error, GENERAL + "Download request failed with status: 404 Not Found)")
        self.server.routes["/latest.json"] = Route(status=500)
        self.assertEqual(core.call("update_install")["error"], UNREACHABLE)

    def test_a_second_installation_is_refused_while_the_first_downloads(self):
        chunks = [b"x" * 100, b"y" * 100]
        core = self.core()
        second_answered = threading.Event()

        def hold_until_second(index):
            second_answered.wait(60)

        self.offer(chunks, self.other_key.sign(b"".join(chunks)), before_chunk=hold_until_second)
        first = core.send("update_install")
        core.wait_event("update_progress")
        self.assertEqual(core.call("update_install")["error"],
                         "A atualização já está em andamento.")
        second_answered.set()
        self.assertEqual(core.answer(first)["error"], REFUSED_SIGNATURE)
        self.assertEqual([p["done"] for e, p in self.progress(core) if e == "update_progress"],
                         [100, 200])

    def test_no_batch_starts_while_a_release_downloads(self):
        clips = os.path.join(tempfile.mkdtemp(dir=self.scratch), "clips")
        os.mkdir(clips)
        for name in ("a.mp4", "b.mp4"):
            make_clip(os.path.join(clips, name),
                      *lavfi_clip_args("testsrc2=size=160x90:rate=30", 15))
        out = os.path.join(self.scratch, "exported")
        core = self.core()
        videos = core.value("scan_folder", {"path": clips})
        batch_refused = threading.Event()
        chunks = [b"x" * 100, b"y" * 100]
        self.offer(chunks, self.other_key.sign(b"".join(chunks)),
                   before_chunk=lambda index: batch_refused.wait(60))
        install = core.send("update_install")
        core.wait_event("update_progress")

        # The installer would end the process under the batch.
        refused = core.call("start_batch_export", {"req": export_request(videos, out)})
        self.assertEqual(refused["error"], INSTALLING)
        core.value("app_version")  # one more round trip: anything the batch said has come
        self.assertFalse(os.path.exists(out))
        self.assertEqual([e["event"] for e in core.events() if e["event"].startswith("batch")], [])

        # Once the installation has failed, a batch starts and runs to its end.
        batch_refused.set()
        self.assertEqual(core.answer(install)["error"], REFUSED_SIGNATURE)
        summary = export_videos(core, videos, out)
        self.assertEqual((summary["exportedCount"], summary["failedCount"]), (2, 0))
        self.assertEqual(sorted(os.listdir(out)), ["vidora000001.mp4", "vidora000002.mp4"])

    def test_a_signed_release_replaces_the_program_and_starts_it(self):
        # A copy of the program, so that the build's own stays as it is.
        folder = tempfile.mkdtemp(dir=self.scratch)
        program = os.path.join(folder, "vidora-headless")
        shutil.copy2(HEADLESS, program)
        marker = os.path.join(folder, "started")
        release = ("#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s'\n" % marker).encode()
        self.offer([release], self.key.sign(release))
        core = self.core(program=program)
        core.send("update_install")
        self.assertEqual(core.wait_for_exit(60), 0)
        self.assertEqual([e for e, _ in self.progress(core)],
                         ["update_progress", "update_installing"])
        with open(program, "rb") as f:
            self.assertEqual(f.read(), release)
        self.assertTrue(os.stat(program).st_mode & stat.S_IXUSR)
        # The new program got the old one's arguments.
        deadline = time.monotonic() + 60
        while not os.path.exists(marker) and time.monotonic() < deadline:
            time.sleep(0.02)
        with open(marker) as f:
            self.assertEqual(f.read().split("\n")[:4],
                             ["--update-endpoint", self.server.url("/latest.json"),
                              "--update-pubkey", self.key.public_base64])
        self.assertEqual(sorted(os.listdir(folder)), ["started", "vidora-headless"])


if __name__ == "__main__":
    unittest.main()

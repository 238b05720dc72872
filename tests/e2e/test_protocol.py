"""The JSON-lines protocol and start-up of vidora-headless."""

import json
import os
import subprocess
import threading
import unittest

from headless import HEADLESS, Headless, messages

# How long a test of the shell under load may take before it counts as hung.
LOAD_DEADLINE_S = 60
UI_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ui")
PAGE_FILES = ["index.html", "style.css", "gl-player.js", "app.js"]


class ProtocolTest(unittest.TestCase):
    def test_ready_line_names_a_loopback_port(self):
        with Headless() as core:
            self.assertEqual(core.ready, {"ready": True, "mediaPort": core.media_port})
            self.assertGreater(core.media_port, 0)

    def test_two_instances_get_ports_of_their_own(self):
        with Headless() as first, Headless() as second:
            self.assertNotEqual(first.media_port, second.media_port)

    def test_unknown_command_is_refused(self):
        with Headless() as core:
            for name in ["no_such_command", "SCAN_FOLDER", "scan_folder "]:
                reply = core.call(name, {})
                self.assertFalse(reply["ok"], name)
                self.assertIn("unknown command", reply["error"])

    def test_malformed_lines_are_answered_without_an_id(self):
        with Headless() as core:
            core.send_line("this is not json")
            core.send_line('{"cmd":"app_version"}')
            # Each line is served on its own thread: wait for both answers.
            core.wait_until(lambda lines: sum('"id":null' in line for line in lines) == 2)
            bad = [json.loads(line) for line in core.lines() if '"id":null' in line]
            self.assertTrue(all(not line["ok"] for line in bad))

    def test_each_line_is_one_json_object(self):
        with Headless() as core:
            ids = [core.send("no_such_command") for _ in range(50)]
            for call_id in ids:
                core.answer(call_id)
            for line in core.lines():
                json.loads(line)

    def test_a_client_that_writes_every_request_before_reading_gets_every_answer(self):
        count = 10_000
        with Headless(defer_reading=True) as core:
            # A shell that stops reading would leave the write below blocked
            # for good: past the deadline the shell is killed and the test fails.
            watchdog = threading.Timer(LOAD_DEADLINE_S, core.process.kill)
            watchdog.start()
            self.addCleanup(watchdog.cancel)
            try:
                ids = core.send_batch([("app_version", None)] * count)
            except BrokenPipeError:
                self.fail("the shell stopped reading its input")
            core.start_reading()
            core.wait_until(lambda lines: len(lines) >= count, timeout=LOAD_DEADLINE_S)
            # Still serving after the load.
            version = core.value("app_version")
            wanted = set(ids)
            answers = [m for m in messages(core) if m.get("id") in wanted]
            self.assertEqual(sorted(m["id"] for m in answers), ids)
            self.assertTrue(all(m == {"id": m["id"], "ok": True, "value": version}
                                for m in answers))

    def test_end_of_input_ends_the_process(self):
        core = Headless()
        core.process.stdin.close()
        self.assertEqual(core.process.wait(timeout=30), 0)
        core.close()

    def test_unknown_option_or_unusable_value_prints_usage(self):
        for args in (["--bogus"], ["--update-stall-limit", "0"],
                     ["--update-stall-limit", "5s"], ["--update-stall-limit"]):
            with self.subTest(args=args):
                result = subprocess.run([HEADLESS, *args], capture_output=True,
                                        stdin=subprocess.DEVNULL, timeout=30)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"usage", result.stderr)


class PageFileTest(unittest.TestCase):
    """`--page <path>` prints one of the page files the program carries."""

    def run_headless(self, *args):
        return subprocess.run([HEADLESS, *args], capture_output=True, stdin=subprocess.DEVNULL,
                              timeout=30)

    def test_each_page_file_is_printed_byte_for_byte_as_in_ui(self):
        for name in PAGE_FILES:
            with self.subTest(name):
                result = self.run_headless("--page", "/" + name)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                with open(os.path.join(UI_FOLDER, name), "rb") as source:
                    self.assertEqual(result.stdout, source.read())

    def test_any_other_path_is_refused_without_output(self):
        for path in ["", "/", "index.html", "/INDEX.HTML", "/ui/app.js", "/app.js?v=1",
                     "/favicon.ico"]:
            with self.subTest(path):
                result = self.run_headless("--page", path)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"no page file", result.stderr)

    def test_page_without_one_path_prints_usage(self):
        for args in [["--page"], ["--page", "/app.js", "--page", "/style.css"]]:
            with self.subTest(args):
                result = self.run_headless(*args)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertIn(b"usage", result.stderr)


class StartupFailureTest(unittest.TestCase):
    def test_a_listener_that_cannot_be_bound_stops_start_up_with_status_101(self):
        env = dict(os.environ, LD_PRELOAD=os.environ["VIDORA_REFUSE_BIND"])
        result = subprocess.run([HEADLESS], capture_output=True, stdin=subprocess.DEVNULL,
                                env=env, timeout=30)
        self.assertEqual(result.returncode, 101)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(
            result.stderr.decode("utf-8"),
            'Falha ao iniciar servidor local de mídia: "Falha ao iniciar servidor de '
            'prévia local: Address already in use (os error 98)"\n')


if __name__ == "__main__":
    unittest.main()

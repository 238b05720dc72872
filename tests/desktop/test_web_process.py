"""The window outlives its web process: killed in the middle of a batch, the
page comes back in the same window and the batch ends whole; only a web
process that keeps dying ends the program, with its report."""

import os
import signal
import unittest

from desktop import WINDOW_TITLE, DisplayTestCase, Vidora, poll, save_screenshot
from headless import H264, child_pids, ffprobe, make_clip
from screen import Rect
from test_window import (ACCENT, BACKGROUND, PICKER_TITLE, TOP_BAR_HEIGHT, content_corners, export_button,
                         home_painted)

DESTINATION_TITLE = "Escolha a pasta de destino para os vídeos exportados"
CLIP_FRAMES = 60
REPEATED_CRASH_REPORT = ('A janela do Vidora parou: "the page\'s web process ended 3 times '
                         'within 60 s, the last time because it crashed"\n')


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as text:
            return [part.decode("utf-8", "replace") for part in text.read().split(b"\0") if part]
    except OSError:
        return []  # ended meanwhile


def web_process(program):
    """The pid of the web process that shows the program's page, or None
    while there is none."""
    found = [pid for pid in child_pids(program)
             if command_line(pid)[:1] and
             os.path.basename(command_line(pid)[0]) == "WebKitWebProcess"]
    if len(found) > 1:
        raise AssertionError(f"{len(found)} web processes: {found}")
    return found[0] if found else None


def encodes_into(program, folder):
    """The pids of the program's ffmpeg runs that write into `folder`."""
    return [pid for pid in child_pids(program)
            if any(argument.startswith(folder + os.sep) for argument in command_line(pid))]


def kill_web_process(program, previous=None):
    """Kills the program's web process, once there is one other than
    `previous`, as a crash or the memory killer would; returns its pid."""
    pid = poll(lambda: (lambda found: found if found not in (None, previous) else None)(
        web_process(program)), "a web process of the program")
    os.kill(pid, signal.SIGKILL)
    return pid


def wait_page(display, program, condition, what):
    """display.wait_screen, failing at once when the program has ended."""
    def check(shot):
        if program.has_ended():
            status = program.wait_exit(0)
            raise AssertionError(f"vidora ended with status {status}: {program.stderr()}")
        return condition(shot)
    return display.wait_screen(check, what)


def about_button(window):
    """The "i" at the right end of the top bar, which opens the about panel."""
    return (window.right - 38, window.y + TOP_BAR_HEIGHT // 2)


def about_open(image, window):
    """Whether the about panel covers the home view's background under the
    "i" (when closed, nothing is painted there)."""
    below = Rect(window.right - 250, window.y + TOP_BAR_HEIGHT + 40, 200, 100)
    return image.count(BACKGROUND, below, 2) < below.width * below.height // 2


def page_painted(image, window):
    """Whether a view fills the window below the top bar: its corners show
    the page's background, not the empty web view's."""
    return all(image.is_near(point, BACKGROUND, 2) for point in content_corners(window))


def done_painted(image, window):
    """The done view's "Abrir pasta de destino", once the view is on screen:
    the orange button that leads the row of buttons centred under the
    summary, so left of the window's middle (the home view's button is on
    it, the preview's in the bottom right corner)."""
    middle = Rect(window.x + window.width // 4, window.y + TOP_BAR_HEIGHT, window.width // 2,
                  window.height - TOP_BAR_HEIGHT)
    block = image.largest_block(ACCENT, middle.intersection(image.rect))
    if block is None or block.box.width < 150 or block.box.height < 30:
        return None
    return block if block.box.centre[0] < window.centre[0] - 40 else None


class BatchOutlivesTheWebProcessTest(DisplayTestCase):
    def test_page_comes_back_and_every_output_is_whole(self):
        vidora = self.start_vidora()
        library = os.path.join(vidora.home, "videos")
        destination = os.path.join(vidora.home, "out")
        os.mkdir(library)
        os.mkdir(destination)
        names = ["a.mp4", "b.mp4", "c.mp4"]
        for name in names:
            make_clip(os.path.join(library, name), "-f", "lavfi", "-i",
                      "testsrc2=size=320x240:rate=30", "-frames:v", str(CLIP_FRAMES), *H264)
        window = self.display.geometry(self.display.wait_window(WINDOW_TITLE, vidora))
        _, button = self.display.wait_screen(lambda shot: home_painted(shot, window),
                                             "the home view")
        self.display.click(button.box.centre)
        self.display.choose_folder(vidora, PICKER_TITLE, "videos")
        _, exporting = self.display.wait_screen(lambda shot: export_button(shot, window),
                                                "the preview's export button")
        self.display.click(exporting.box.centre)
        self.display.choose_folder(vidora, DESTINATION_TITLE, "out")

        # Held while the page is away, so that the batch is surely still
        # running when the page comes back, and can only end after that.
        held = poll(lambda: encodes_into(vidora, destination), "an encode of the batch")
        for pid in held:
            os.kill(pid, signal.SIGSTOP)
        try:
            # The about panel is open when the web process dies, and a page
            # loaded anew has it closed: the screen then shows the new page,
            # on the home view or, once the batch's progress reaches it, on
            # the export view, and not the old page's last picture.
            self.display.click(about_button(window))
            self.display.xdotool("mousemove", 0, 0)  # no tooltip over the page
            self.display.wait_screen(lambda shot: about_open(shot, window),
                                     "the about panel before the crash")
            killed = kill_web_process(vidora)
            image, _ = wait_page(self.display, vidora,
                                 lambda shot: page_painted(shot, window) and not about_open(shot, window),
                                 "the page again after the web process died")
            save_screenshot(image, "page-after-crash")
            self.assertNotIn(web_process(vidora), (None, killed))
        finally:
            for pid in held:
                os.kill(pid, signal.SIGCONT)

        image, _ = wait_page(self.display, vidora, lambda shot: done_painted(shot, window),
                             "the done view after the batch")
        save_screenshot(image, "done-after-crash")
        self.assertIn("the page's web process ended (it crashed)", vidora.stderr())
        outputs = sorted(os.listdir(destination))
        self.assertEqual(outputs, [f"vidora{n:06d}.mp4" for n in range(1, len(names) + 1)])
        for output in outputs:
            with self.subTest(output=output):
                report = ffprobe(os.path.join(destination, output))
                streams = report.get("streams", [])
                self.assertEqual([s["codec_name"] for s in streams], ["h264"], report)
                self.assertEqual(int(streams[0]["nb_frames"]), CLIP_FRAMES, report)


class RepeatedCrashTest(DisplayTestCase):
    def test_third_crash_within_a_minute_ends_the_program_with_its_report(self):
        vidora = self.start_vidora()
        window = self.display.geometry(self.display.wait_window(WINDOW_TITLE, vidora))
        self.display.wait_screen(lambda shot: home_painted(shot, window), "the home view")
        killed = None
        for crash in range(1, 3):
            # The about panel covers part of the home view, and a page loaded
            # anew has it closed: what the screen shows next is the new page,
            # not the last picture of the old one. (A web process killed
            # before it has told the program its pid takes the program with
            # it, inside WebKit: waiting for the new page avoids that too.)
            self.display.click(about_button(window))
            self.display.xdotool("mousemove", 0, 0)  # no tooltip over the page
            self.display.wait_screen(lambda shot: about_open(shot, window),
                                     f"the about panel before crash {crash}")
            killed = kill_web_process(vidora, killed)
            wait_page(self.display, vidora,
                      lambda shot: home_painted(shot, window) and not about_open(shot, window),
                      f"the home view after crash {crash}")
        kill_web_process(vidora, killed)
        self.assertEqual(vidora.wait_exit(), 101, vidora.stderr())
        self.assertTrue(vidora.stderr().endswith(REPEATED_CRASH_REPORT), vidora.stderr())


if __name__ == "__main__":
    unittest.main()


def environment_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as text:
        pairs = [entry.split(b"=", 1) for entry in text.read().split(b"\0") if b"=" in entry]
    return {key.decode(): value.decode() for key, value in pairs}


def thread_names(pid):
    names = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as comm:
                names.append(comm.read().strip())
        except OSError:
            pass  # ended meanwhile
    return names


class SoftwareDisplayTest(DisplayTestCase):
    """Xvfb renders OpenGL in software: there the web process paints on the
    CPU, without the GPU painting workers that fault in the software
    rasteriser, and with the plain video sink; a setting the user made
    stays as it is."""

    def test_web_process_settings_on_a_software_display(self):
        cases = [
            ({}, {"WEBKIT_GST_DISABLE_GL_SINK": "1", "WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1"}),
            ({"WEBKIT_SKIA_ENABLE_CPU_RENDERING": "0"},
             {"WEBKIT_GST_DISABLE_GL_SINK": "1", "WEBKIT_SKIA_ENABLE_CPU_RENDERING": "0"}),
        ]
        for given, expected in cases:
            with self.subTest(given=given):
                vidora = Vidora(self.display, extra_environment=given)
                self.addCleanup(vidora.close)
                window = self.display.geometry(self.display.wait_window(WINDOW_TITLE, vidora))
                wait_page(self.display, vidora, lambda shot: home_painted(shot, window),
                          "the home view")
                pid = poll(lambda: web_process(vidora), "the web process")
                environment = environment_of(pid)
                self.assertEqual({name: environment.get(name) for name in expected}, expected)
                if expected["WEBKIT_SKIA_ENABLE_CPU_RENDERING"] == "1":
                    self.assertNotIn("SkiaGPUWorker", thread_names(pid))
                vidora.close()

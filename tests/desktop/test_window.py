"""The program's window on a real X display, driven through the mouse and
keyboard as a person drives it: what it shows, the folder import through the
system's folder chooser, moving it by its top bar, closing it, and starting
without a display or twice."""

import os
import socket
import subprocess
import tempfile
import unittest

from desktop import (DEADLINE_S, VIDORA, WINDOW_TITLE, DisplayTestCase, poll,
                     program_environment, save_screenshot)
from headless import H264, make_clip
from screen import Rect
from xlib import Connection

WINDOW_WIDTH, WINDOW_HEIGHT = 1240, 800
MIN_WIDTH, MIN_HEIGHT = 980, 660
TOP_BAR_HEIGHT = 58
PICKER_TITLE = "Escolha a pasta com os vídeos"

BACKGROUND = (0x17, 0x17, 0x17)
ACCENT = (0xFF, 0x7A, 0x1A)
TEXT = (0xF5, 0xF5, 0xF7)
# The bars of the test clips from left to right, as saturated as the
# preview's filters leave them.
CLIP_BARS = [("red", (255, 0, 0)), ("green", (0, 255, 0)), ("yellow", (255, 255, 0)),
             ("blue", (0, 0, 255)), ("magenta", (255, 0, 255)), ("cyan", (0, 255, 255))]
BAR_TOLERANCE = 60


def import_button(image, window, visible=None):
    """The home view's import button: the large orange block in the middle
    of the window (searched for in its `visible` part), or None while it is
    not painted."""
    block = image.largest_block(ACCENT, (visible or window).intersection(image.rect))
    if block is None or block.box.width < 150 or block.box.height < 30:
        return None
    return block if abs(block.box.centre[0] - window.centre[0]) <= 3 else None


def content_corners(window):
    """Points just inside the window's corners below the top bar."""
    top = window.y + TOP_BAR_HEIGHT + 8
    return [(window.x + 3, top), (window.right - 4, top), (window.x + 3, window.bottom - 4),
            (window.right - 4, window.bottom - 4)]


def home_painted(image, window):
    """The import button, once the home view is on screen."""
    if not all(image.is_near(point, BACKGROUND, 2) for point in content_corners(window)):
        return None
    if image.count(TEXT, window.intersection(image.rect)) < 1000:
        return None
    return import_button(image, window)


def top_bar(window):
    return Rect(window.x, window.y, window.width, TOP_BAR_HEIGHT)


def bar_gap(image, window):
    """The middle of the widest stretch of the top bar with nothing on it:
    columns whose every pixel, top to bottom of the bar, is its background."""
    bar = top_bar(window).intersection(image.rect)
    inner = Rect(bar.x, bar.y + 4, bar.width, bar.height - 8)
    empty = [image.count(BACKGROUND, Rect(x, inner.y, 1, inner.height), 2) == inner.height
             for x in range(inner.x, inner.right)]
    best_start, best_length, start = 0, 0, None
    for offset, is_empty in enumerate(empty + [False]):
        if is_empty and start is None:
            start = offset
        elif not is_empty and start is not None:
            if offset - start > best_length:
                best_start, best_length = start, offset - start
            start = None
    if best_length < 40:
        raise AssertionError(f"the top bar has no empty stretch: widest is {best_length} px")
    return (inner.x + best_start + best_length // 2, bar.y + bar.height // 2)


def step_marker(image, window):
    """The orange number of the current step, in the middle of the top bar:
    part of the bar but not an element that moves the window."""
    bar = top_bar(window)
    middle = Rect(bar.x + bar.width // 3, bar.y, bar.width // 3, bar.height)
    block = image.largest_block(ACCENT, middle)
    if block is None or block.box.width < 10:
        raise AssertionError("no step number in the middle of the top bar")
    return block.box.centre


def video_column(window):
    """The preview's left column: the video and its controls."""
    return Rect(window.x, window.y + TOP_BAR_HEIGHT, window.width * 7 // 10,
                window.height - TOP_BAR_HEIGHT)


def clip_bars(image, window):
    """Where each of the clip's colour bars is on screen, by name, once every
    bar shows in the video column."""
    column = video_column(window)
    bars = {}
    for name, colour in CLIP_BARS:
        block = image.largest_block(colour, column, BAR_TOLERANCE)
        if block is None or block.pixels < 2000:
            return None
        bars[name] = block.box
    return bars


def enclosing(boxes):
    x, y = min(box.x for box in boxes), min(box.y for box in boxes)
    return Rect(x, y, max(box.right for box in boxes) - x, max(box.bottom for box in boxes) - y)


def export_button(image, window):
    """The orange export button in the window's bottom right corner."""
    corner = Rect(window.x + window.width * 7 // 10, window.y + window.height * 85 // 100,
                  window.width * 3 // 10, window.height * 15 // 100)
    block = image.largest_block(ACCENT, corner)
    if block is None or block.box.width < 120 or block.box.height < 30:
        return None
    return block


def listening_ports(pid):
    """The TCP ports that process `pid` listens on (IPv4)."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    ports = set()
    with open(f"/proc/{pid}/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            local, state, inode = fields[1], fields[3], fields[9]
            if state == "0A" and inode in inodes:  # 0A: listening
                ports.add(int(local.split(":")[1], 16))
    return ports


def http_status_line(port):
    with socket.create_connection(("127.0.0.1", port), timeout=DEADLINE_S) as connection:
        connection.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        return connection.makefile("rb").readline().decode("ascii", "replace")


class WindowTest(DisplayTestCase):
    """What the window is and shows right after the start; one program for
    every check, none of which changes it."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.vidora = cls.start_class_vidora()
        cls.window = cls.display.wait_window(WINDOW_TITLE, cls.vidora)

    def test_window_has_its_size_centred_on_the_screen(self):
        screen = self.display.screen
        expected = Rect((screen.width - WINDOW_WIDTH) // 2, (screen.height - WINDOW_HEIGHT) // 2,
                        WINDOW_WIDTH, WINDOW_HEIGHT)
        self.assertEqual(self.display.geometry(self.window), expected)

    def test_window_declares_its_minimum_size(self):
        # What a window manager enforces when the user resizes: bare X, which
        # has none, resizes to anything, so the declaration is what to check.
        hints = self.display.size_hints(self.window)
        self.assertEqual(hints.get("minimum size"), (MIN_WIDTH, MIN_HEIGHT), hints)

    def test_home_view_is_painted(self):
        window = self.display.geometry(self.window)
        image, button = self.display.wait_screen(lambda shot: home_painted(shot, window),
                                                 "the home view")
        save_screenshot(image, "home")
        # Below the middle of the window, under the heading and the option.
        self.assertGreater(button.box.centre[1], window.centre[1], button)


class TopBarTest(DisplayTestCase):
    """The top bar moves the window and asks for it to be maximized."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.vidora = cls.start_class_vidora()
        cls.window = cls.display.wait_window(WINDOW_TITLE, cls.vidora)

    def painted_home(self):
        window = self.display.geometry(self.window)
        image, _ = self.display.wait_screen(lambda shot: home_painted(shot, window),
                                            "the home view")
        return window, image

    def drag(self, press, dx, dy):
        """Presses at `press`, moves the pointer by (dx, dy) and releases it
        once the window has followed; returns where the window ended."""
        start = self.display.geometry(self.window)
        target = (press[0] + dx, press[1] + dy)
        expected = Rect(start.x + dx, start.y + dy, start.width, start.height)
        self.display.xdotool("mousemove", *press, "mousedown", 1)
        # The drag starts once the page has told the shell about the press;
        # until then motion moves only the pointer. Wiggle one pixel about
        # the target until the window follows.
        wiggle = [0]

        def follows():
            wiggle[0] ^= 1
            self.display.xdotool("mousemove", target[0] + wiggle[0], target[1])
            at = self.display.geometry(self.window)
            return at.x in (expected.x, expected.x + 1) and at.y == expected.y

        try:
            poll(follows, "the window following the pointer")
            self.display.xdotool("mousemove", *target)
            self.display.wait_geometry(self.window, expected)
        finally:
            self.display.xdotool("mouseup", 1)
        return self.display.geometry(self.window)

    def test_dragging_the_bar_moves_the_window_by_the_pointer_distance(self):
        # Each leaves the whole window on the screen, wherever the last ended.
        for index, (dx, dy) in enumerate([(100, 70), (-80, -50), (0, -60), (-120, 0)]):
            with self.subTest(dx=dx, dy=dy):
                start, image = self.painted_home()
                # The window moves with the pointer, so a press at the gap's
                # middle would fall where the last one did in the window; two
                # presses there within the double-click time are a double
                # click, which asks to maximize instead. Each press is 24 px
                # from the one before (the gap is at least 40 px wide).
                gap_x, gap_y = bar_gap(image, start)
                end = self.drag((gap_x + (12 if index % 2 else -12), gap_y), dx, dy)
                self.assertEqual(end, Rect(start.x + dx, start.y + dy, start.width, start.height))

    def test_double_click_on_the_bar_asks_to_maximize(self):
        window, image = self.painted_home()
        with Connection(self.display.name) as x:
            x.watch_window_manager_requests()
            # The step number is no drag region: a double click on it asks
            # for nothing. The drag after it shows that the page and the
            # shell have handled it: the shell runs the page's calls in order.
            self.display.click(step_marker(image, window), count=2)
            self.drag(bar_gap(image, window), 30, 20)
            wrong = [m for m in x.received_client_messages() if m.message_type == "_NET_WM_STATE"]
            self.assertEqual(wrong, [])

            window, image = self.painted_home()
            self.display.click(bar_gap(image, window), count=2)
            received = x.wait_client_message(
                lambda message: message.message_type == "_NET_WM_STATE", DEADLINE_S)
            request = received[-1]
            self.assertEqual(request.window, self.window)
            self.assertEqual(request.data[0], 1, "not _NET_WM_STATE_ADD")
            self.assertEqual({x.atom_name(request.data[1]), x.atom_name(request.data[2])},
                             {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"})


class ImportTest(DisplayTestCase):
    """A folder imported the way a person does it: the button, the system's
    folder chooser, the folder's name typed in, and the preview."""

    def test_importing_a_folder_plays_its_first_clip(self):
        vidora = self.start_vidora()
        # In the home folder, where the chooser starts.
        library = os.path.join(vidora.home, "videos")
        os.mkdir(library)
        for name in ["clip1.mp4", "clip2.mp4"]:
            make_clip(os.path.join(library, name), "-f", "lavfi", "-i",
                      "testsrc2=size=320x240:rate=30", "-frames:v", "30", *H264)
        window_id = self.display.wait_window(WINDOW_TITLE, vidora)
        window = self.display.geometry(window_id)
        _, button = self.display.wait_screen(lambda shot: home_painted(shot, window),
                                             "the home view")
        self.display.click(button.box.centre)
        save_screenshot(self.display.choose_folder(vidora, PICKER_TITLE, "videos"), "picker")

        image, bars = self.display.wait_screen(
            lambda shot: export_button(shot, window) and clip_bars(shot, window),
            "the preview with the first clip")
        save_screenshot(image, "preview")
        # In the clip's order: neither mirrored nor with red and blue swapped.
        by_position = sorted(bars, key=lambda name: bars[name].centre[0])
        self.assertEqual(by_position, [name for name, _ in CLIP_BARS], bars)
        exporting = export_button(image, window)
        self.assertGreater(exporting.box.x, window.x + window.width * 3 // 4, exporting)
        # It plays: a later frame differs from this one.
        frame = enclosing(bars.values())
        first = image.crop(frame)
        self.display.wait_screen(lambda shot: shot.crop(frame) != first, "a later frame")

        # Closing while the clip plays ends the program at once, and well.
        with Connection(self.display.name) as x:
            x.request_close(window_id)
        self.assertEqual(vidora.wait_exit(), 0, vidora.stderr())


class CloseTest(DisplayTestCase):
    def test_close_request_ends_the_program_with_status_0(self):
        vidora = self.start_vidora()
        window_id = self.display.wait_window(WINDOW_TITLE, vidora)
        window = self.display.geometry(window_id)
        self.display.wait_screen(lambda shot: home_painted(shot, window), "the home view")
        # What a window manager sends when its close button is pressed.
        with Connection(self.display.name) as x:
            x.request_close(window_id)
        self.assertEqual(vidora.wait_exit(), 0, vidora.stderr())


def unused_display():
    """A display name no X server serves here."""
    for number in range(5000, 6000):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and \
                not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    raise RuntimeError("every display number is taken")


class NoDisplayTest(unittest.TestCase):
    def test_start_without_a_display_fails_with_the_reason(self):
        missing = unused_display()
        cases = [
            (None, "no display to open the window on "
                   "(neither DISPLAY nor WAYLAND_DISPLAY is set)"),
            (missing, f"cannot open the display {missing}"),
        ]
        for display, reason in cases:
            with self.subTest(display=display), tempfile.TemporaryDirectory() as home:
                result = subprocess.run([VIDORA], env=program_environment(display, home),
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=DEADLINE_S)
                self.assertEqual(result.returncode, 101)
                self.assertEqual(result.stderr.decode(), f'Erro ao iniciar Vidora: "{reason}"\n')
                self.assertEqual(result.stdout, b"")


class TwoCopiesTest(DisplayTestCase):
    def test_two_copies_each_open_a_window_and_a_media_port(self):
        copies = [self.start_vidora(), self.start_vidora()]
        windows = [self.display.wait_window(WINDOW_TITLE, copy) for copy in copies]
        self.assertNotEqual(windows[0], windows[1])
        # Overlapping, but each one's button lies where the other is not,
        # whichever of them is on top.
        places = [(0, 0), (800, 200)]
        for window, (x, y) in zip(windows, places):
            self.display.xdotool("windowmove", window, x, y)
            self.display.wait_geometry(window, Rect(x, y, WINDOW_WIDTH, WINDOW_HEIGHT))
        first, second = (self.display.geometry(window) for window in windows)
        only_first = Rect(first.x, first.y, second.x - first.x, first.height)
        only_second = Rect(first.right, second.y, second.right - first.right, second.height)

        def both_painted(shot):
            return import_button(shot, first, only_first) and \
                import_button(shot, second, only_second)

        image, _ = self.display.wait_screen(both_painted, "both home views")
        save_screenshot(image, "two-copies")

        ports = [listening_ports(copy.pid) for copy in copies]
        for port_set in ports:
            self.assertEqual(len(port_set), 1, ports)
        self.assertNotEqual(ports[0], ports[1])
        for port_set in ports:
            self.assertTrue(http_status_line(next(iter(port_set))).startswith("HTTP/1.1 "))


if __name__ == "__main__":
    unittest.main()

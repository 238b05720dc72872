"""Drives the desktop program on a virtual display of its own, as a person
would: Xvfb, the program, xdotool for the mouse and keyboard, and
screenshots taken with ffmpeg for the checks."""

import os
import re
import select
import signal
import subprocess
import tempfile
import time
import unittest

from screen import Image, Rect
from xlib import Connection

VIDORA = os.environ.get("VIDORA_DESKTOP", "vidora")
ARTIFACTS = os.environ.get("VIDORA_ARTIFACTS")
SCREEN_WIDTH, SCREEN_HEIGHT = 1600, 1000
# How long anything the program does on screen may take before it counts as
# never happening: generous, for a loaded machine with two cores and a
# software renderer.
DEADLINE_S = 60
_POLL_INTERVAL_S = 0.05

WINDOW_TITLE = "Vidora"
CHOOSER_BACKGROUND = (0xFF, 0xFF, 0xFF)
# Settings the program's environment must not take from the one the tests
# run in: a session bus, a portal or a Wayland compositor would change which
# dialogs and windows appear, and the user's folders are not the test's.
_FOREIGN_SETTINGS = ["WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "GTK_USE_PORTAL",
                     "GDK_BACKEND", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                     "XDG_STATE_HOME", "XDG_RUNTIME_DIR"]


def poll(condition, what, timeout_s=DEADLINE_S):
    """Calls `condition` until it returns something true, and returns that.
    For what gives no event to wait on: the screen, another program's state."""
    deadline = time.monotonic() + timeout_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"{what}: not within {timeout_s} s")
        time.sleep(_POLL_INTERVAL_S)


def program_environment(display, home):
    """The environment of the program under test: this display, this home."""
    env = {key: value for key, value in os.environ.items() if key not in _FOREIGN_SETTINGS}
    env.pop("DISPLAY", None)
    if display is not None:
        env["DISPLAY"] = display
    env["HOME"] = home
    env["GSETTINGS_BACKEND"] = "memory"  # no dconf: it warns on every start
    env["NO_AT_BRIDGE"] = "1"  # no accessibility bus to find
    return env


class Display:
    """One Xvfb, on the first free display number. Use as a context manager."""

    def __init__(self, width=SCREEN_WIDTH, height=SCREEN_HEIGHT):
        self.width, self.height = width, height
        read_end, write_end = os.pipe()
        try:
            # Xvfb writes the number it took once it accepts connections.
            # Without -noreset it resets whenever its last client leaves, and
            # refuses whoever connects meanwhile: a program starting just as
            # a probe or xdotool disconnects failed to open the display.
            self._server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
            os.close(write_end)
            write_end = None
            number = b""
            while not number.endswith(b"\n"):
                chunk = os.read(read_end, 16)
                if not chunk:
                    self._server.kill()
                    self._server.wait()
                    raise RuntimeError("Xvfb ended without taking a display")
                number += chunk
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.name = ":" + number.decode().strip()
        # The program under test gets one try at the display, so the test
        # makes sure first that it answers: on a loaded machine an Xvfb that
        # has reported its number has been seen to refuse a first client.
        try:
            poll(self._answers, f"Xvfb on {self.name} to take a client")
        except BaseException:
            self.close()
            raise

    def _answers(self):
        if self._server.poll() is not None:
            raise RuntimeError(f"Xvfb on {self.name} ended with status {self._server.returncode}")
        try:
            with Connection(self.name):
                return True
        except RuntimeError:
            return False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self._server.poll() is None:
            self._server.terminate()
            self._server.wait()

    @property
    def screen(self):
        return Rect(0, 0, self.width, self.height)

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                                env={**os.environ, "DISPLAY": self.name}, timeout=DEADLINE_S)
        if check and result.returncode != 0:
            raise RuntimeError(f"xdotool {args}: {result.stderr.strip()}")
        return result

    def windows(self, title, pid=None):
        """Ids of the mapped windows named exactly `title` (of process `pid`)."""
        args = ["search", "--all", "--onlyvisible", "--name", f"^{re.escape(title)}$"]
        if pid is not None:
            args[1:1] = ["--pid", pid]
        found = self.xdotool(*args, check=False)
        return [int(line) for line in found.stdout.split()]

    def wait_window(self, title, program):
        """The one mapped window named `title` of `program` (a Vidora),
        once there is one. Fails at once when the program has ended."""
        def found():
            if program.has_ended():
                status = program.wait_exit(0)
                server = "runs" if self._server.poll() is None else "has ended"
                raise AssertionError(f"vidora ended with status {status} before showing "
                                     f"{title!r}: {program.stderr()} (its Xvfb {server})")
            return self.windows(title, program.pid)

        windows = poll(found, f"a window named {title!r}")
        if len(windows) != 1:
            raise AssertionError(f"{len(windows)} windows named {title!r}")
        return windows[0]

    def geometry(self, window):
        """Where `window` is on the screen and its size, as a Rect."""
        shell = self.xdotool("getwindowgeometry", "--shell", window).stdout
        values = dict(line.split("=", 1) for line in shell.split())
        return Rect(int(values["X"]), int(values["Y"]), int(values["WIDTH"]),
                    int(values["HEIGHT"]))

    def wait_geometry(self, window, expected):
        try:
            poll(lambda: self.geometry(window) == expected, f"window {window} at {expected}")
        except TimeoutError as timeout:
            raise AssertionError(f"{timeout}; it is at {self.geometry(window)}") from None

    def size_hints(self, window):
        """WM_NORMAL_HINTS of `window` as xprop prints them: {"minimum size": (w, h), ...}."""
        text = subprocess.run(["xprop", "-display", self.name, "-id", str(window),
                               "WM_NORMAL_HINTS"], capture_output=True, text=True, check=True,
                              timeout=DEADLINE_S).stdout
        return {name: (int(width), int(height)) for name, width, height in
                re.findall(r"program specified ([a-z ]+size): (\d+) by (\d+)", text)}

    def click(self, point, count=1):
        self.xdotool("mousemove", point[0], point[1], "click", "--repeat", count, "--delay", 80, 1)

    def screenshot(self):
        raw = subprocess.run(
            ["ffmpeg", "-loglevel", "error", "-nostdin", "-f", "x11grab", "-draw_mouse", "0",
             "-video_size", f"{self.width}x{self.height}", "-i", self.name, "-frames:v", "1",
             "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
            capture_output=True, check=True, timeout=DEADLINE_S).stdout
        return Image(self.width, self.height, raw)

    def choose_folder(self, program, title, name):
        """Answers the folder chooser named `title` of `program` with the
        folder `name` of the home folder, where the chooser starts, as a
        person does: the keyboard, the name typed in, Return. (A long path
        typed into the chooser races with its inline completion of each
        folder it loads on the way, which eats keys.)"""
        chooser = self.geometry(self.wait_window(title, program))
        # Its light background, once it has drawn itself.
        image, _ = self.wait_screen(
            lambda shot: shot.count(CHOOSER_BACKGROUND, chooser, 16) >
            chooser.width * chooser.height // 4, f"the folder chooser {title!r}")
        # The keyboard goes to the window under the pointer: there is no
        # window manager to give the chooser the focus.
        self.xdotool("mousemove", *chooser.centre)
        self.xdotool("key", "ctrl+l")
        self.xdotool("type", "--delay", 20, name + "/")
        self.xdotool("key", "Return")
        poll(lambda: not self.windows(title, program.pid), f"the chooser {title!r} closing")
        return image

    def wait_screen(self, condition, what):
        """The first screenshot for which `condition(image)` is true, with
        that value: (image, value). When none comes, the last one is saved as
        timeout-<what> for a person to see what the screen showed instead."""
        last = []

        def check():
            image = self.screenshot()
            last[:] = [image]
            value = condition(image)
            return (image, value) if value else None
        try:
            return poll(check, what)
        except TimeoutError:
            save_screenshot(last[0], "timeout-" + re.sub(r"\W+", "-", what).strip("-"))
            raise


def save_screenshot(image, name):
    """Saves `image` as <artifacts>/desktop/<name>.png for a person to look at."""
    if not ARTIFACTS:
        return None
    folder = os.path.join(ARTIFACTS, "desktop")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name + ".png")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                    "-pix_fmt", "rgb24", "-video_size", f"{image.width}x{image.height}",
                    "-i", "-", "-frames:v", "1", path],
                   input=image.rgb, check=True, timeout=DEADLINE_S)
    return path


class Vidora:
    """The program, started on `display` (a Display, or None for none) with
    a home folder of its own and `extra_environment` added to its own. Use
    as a context manager: whatever it started is killed on the way out."""

    def __init__(self, display, extra_environment=None):
        self._home = tempfile.TemporaryDirectory()
        self._errors = tempfile.TemporaryFile()
        name = display.name if display is not None else None
        env = {**program_environment(name, self._home.name), **(extra_environment or {})}
        # A session of its own, so that its web processes and encoders can
        # be ended with it through its process group.
        self.process = subprocess.Popen(
            [VIDORA], env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self._errors,
            start_new_session=True)
        self._pidfd = os.pidfd_open(self.process.pid)

    @property
    def pid(self):
        return self.process.pid

    @property
    def home(self):
        return self._home.name

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def has_ended(self):
        if self._pidfd is None:
            return True
        return bool(select.select([self._pidfd], [], [], 0)[0])

    def wait_exit(self, timeout_s=DEADLINE_S):
        """Waits until the program ends by itself; returns its exit status."""
        if self._pidfd is not None and not select.select([self._pidfd], [], [], timeout_s)[0]:
            raise TimeoutError(f"vidora still runs after {timeout_s} s")
        self._end()
        return self.process.returncode

    def stderr(self):
        """What the program has written to standard error so far."""
        self._errors.seek(0)
        return self._errors.read().decode("utf-8", "replace")

    def close(self):
        self._end()
        self._errors.close()
        self._home.cleanup()

    def _end(self):
        """Ends the program's process group, then reaps the program. Until it
        is reaped its pid cannot go to another process, so the group killed
        is still the one it leads."""
        if self.process.returncode is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
        if self._pidfd is not None:
            os.close(self._pidfd)
            self._pidfd = None


class DisplayTestCase(unittest.TestCase):
    """A test class with one Xvfb of its own, `cls.display`."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.display = Display()
        cls.addClassCleanup(cls.display.close)

    def start_vidora(self):
        """The program on this class's display, ended after the test."""
        program = Vidora(self.display)
        self.addCleanup(program.close)
        return program

    @classmethod
    def start_class_vidora(cls):
        """The program on this class's display, ended after the class."""
        program = Vidora(cls.display)
        cls.addClassCleanup(program.close)
        return program

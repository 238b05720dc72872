"""Benchmark of the window's processor time with the preview on screen, not a
test: the real program on an Xvfb of its own (a display without a GPU, so
WebGL renders in software), a folder with one generated 1080p60 clip
imported through the folder chooser as a person does it, then the processor
time of the program and of every process it started (its web processes
among them) on the home view before the import (what the window costs with
nothing moving, the floor of the figures below), while the clip plays and
while it is paused, in per cent of one core.

    python3 bench/window_cpu_bench.py [--program build/ci/src/shell/desktop/vidora]
                                      [--seconds N]
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path[:0] = [os.path.join(REPO, "tests", "desktop"), os.path.join(REPO, "tests", "e2e")]

import desktop  # noqa: E402
from desktop import WINDOW_TITLE, Display, Vidora  # noqa: E402
from headless import H264, make_clip  # noqa: E402
from test_window import PICKER_TITLE, clip_bars, export_button, home_painted  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# The page plays the clip again from its start when it ends; a short clip at a
# modest quality is fetched whole before the measurements, so that they see
# the preview and not the web view loading a large file.
CLIP_SECONDS = 6
QUALITY = ("-crf", "30")
# Playback and the page settle after each change before a measurement starts.
SETTLE_S = 2


def session_ticks(session):
    """User and system clock ticks of every live process in `session`."""
    total = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except OSError:
            continue  # ended meanwhile
        # The command name may hold spaces and parentheses; the fields after it do not.
        fields = text[text.rindex(")") + 2:].split()
        if int(fields[3]) == session:
            total += int(fields[11]) + int(fields[12])
    return total


def cpu_percent(session, seconds):
    """Per cent of one core that `session` used over the next `seconds`."""
    start_ticks, start = session_ticks(session), time.monotonic()
    time.sleep(seconds)
    ticks, elapsed = session_ticks(session) - start_ticks, time.monotonic() - start
    return 100.0 * ticks / CLOCK_TICKS / elapsed


def import_folder(display, vidora, window, button, folder_name):
    """Imports ~/<folder_name> through the chooser from the home view's
    import `button`; returns once the preview shows the clip, with where the
    clip's bars are."""
    display.click(button.box.centre)
    display.choose_folder(vidora, PICKER_TITLE, folder_name)
    _, bars = display.wait_screen(
        lambda shot: export_button(shot, window) and clip_bars(shot, window),
        "the preview with the clip")
    return bars


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(REPO, "build", "ci", "src", "shell",
                                                          "desktop", "vidora"))
    parser.add_argument("--seconds", type=float, default=3)
    args = parser.parse_args()
    desktop.VIDORA = os.path.abspath(args.program)

    with Display() as display, Vidora(display) as vidora:
        library = os.path.join(vidora.home, "videos")
        os.mkdir(library)
        make_clip(os.path.join(library, "clip1080p60.mp4"), "-f", "lavfi", "-i",
                  "testsrc2=size=1920x1080:rate=60", "-frames:v", str(60 * CLIP_SECONDS), *H264,
                  *QUALITY)
        session = vidora.pid  # it leads a session of its own
        window = display.geometry(display.wait_window(WINDOW_TITLE, vidora))
        _, button = display.wait_screen(lambda shot: home_painted(shot, window), "the home view")
        time.sleep(SETTLE_S)
        home = cpu_percent(session, args.seconds)

        bars = import_folder(display, vidora, window, button, "videos")
        time.sleep(SETTLE_S)
        playing = cpu_percent(session, args.seconds)

        # Space toggles playback; the keyboard goes to the window under the pointer.
        display.xdotool("mousemove", *window.centre)
        display.xdotool("key", "space")
        time.sleep(SETTLE_S)
        frame = next(iter(bars.values()))
        still = display.screenshot().crop(frame)
        paused = cpu_percent(session, args.seconds)
        if display.screenshot().crop(frame) != still:
            raise SystemExit("the clip did not pause: the picture still moves")

    print(f"window_cpu_bench: {os.path.relpath(args.program)}, 1920x1080 clip at 60 fps, "
          f"Xvfb without GPU, {args.seconds:.0f} s each")
    print(f"  home view: {home:6.1f} % of one core (program and its web processes)")
    print(f"  playing:   {playing:6.1f} % of one core")
    print(f"  paused:    {paused:6.1f} % of one core")


if __name__ == "__main__":
    main()

"""Benchmark of the window's painting on a display that renders OpenGL in
software (Xvfb), not a test: for WebKit's default painting and for each
environment given, it starts the program on an Xvfb of its own and reports
  - the time from the start to the painted home view,
  - frames of the playing preview that reach the screen per second (the
    clip's picture grabbed up to 60 times per second, repeats not counted),
  - the CPU the program and its children use per second of that playback,
  - how often the web process ended during the run (the shell notes each
    time on standard error and loads the page again),
  - how many of the web process's threads paint through OpenGL (Skia's GPU
    workers), the ones that meet the software rasteriser's faults.

  python3 bench/window_paint_bench.py [--seconds N] [--runs N] [--with VAR=VALUE[,...]]...

Without --with it compares WebKit's defaults with its CPU painting for Skia
(WEBKIT_SKIA_ENABLE_CPU_RENDERING=1).

VIDORA_DESKTOP names the program (default: vidora on PATH)."""

import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "desktop"),
                os.path.join(HERE, "..", "tests", "e2e")]

from desktop import WINDOW_TITLE, Display, Vidora  # noqa: E402
from headless import H264, child_pids, make_clip  # noqa: E402
from test_window import (PICKER_TITLE, clip_bars, enclosing, export_button,  # noqa: E402
                         home_painted)

GRAB_RATE = 60
CRASH_NOTE = "the page's web process ended"


def cpu_seconds(pids):
    ticks = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return ticks / os.sysconf("SC_CLK_TCK")


def thread_count(pid, name):
    count = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as comm:
                count += comm.read().strip() == name
        except OSError:
            pass
    return count


def distinct_frames(display, rect, seconds):
    """How many times the picture in `rect` changed while grabbed for
    `seconds`, and how many grabs there were (the most it could count)."""
    raw = subprocess.run(
        ["ffmpeg", "-loglevel", "error", "-nostdin", "-f", "x11grab", "-draw_mouse", "0",
         "-framerate", str(GRAB_RATE), "-video_size", f"{rect.width}x{rect.height}",
         "-i", f"{display.name}+{rect.x},{rect.y}", "-t", str(seconds), "-f", "rawvideo",
         "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    size = rect.width * rect.height * 3
    digests = [hashlib.sha1(raw[i:i + size]).digest() for i in range(0, len(raw), size)]
    return sum(1 for a, b in zip(digests, digests[1:]) if a != b), len(digests)


def one_run(environment, seconds):
    with Display() as display, Vidora(display, environment) as vidora:
        start = time.monotonic()
        window = display.geometry(display.wait_window(WINDOW_TITLE, vidora))
        _, button = display.wait_screen(lambda shot: home_painted(shot, window), "home")
        first_paint_s = time.monotonic() - start

        library = os.path.join(vidora.home, "videos")
        os.mkdir(library)
        make_clip(os.path.join(library, "clip.mp4"), "-f", "lavfi", "-i",
                  "testsrc2=size=1280x720:rate=30", "-frames:v", str(30 * (seconds + 30)), *H264)
        display.click(button.box.centre)
        display.choose_folder(vidora, PICKER_TITLE, "videos")
        image, bars = display.wait_screen(
            lambda shot: export_button(shot, window) and clip_bars(shot, window), "preview")
        frame = enclosing(bars.values())
        # The preview plays by itself once the clip is loaded.
        first = image.crop(frame)
        display.wait_screen(lambda shot: shot.crop(frame) != first, "playback")

        processes = [vidora.pid, *child_pids(vidora)]
        cpu_before, wall_before = cpu_seconds(processes), time.monotonic()
        changes, grabs = distinct_frames(display, frame, seconds)
        cpu = (cpu_seconds(processes) - cpu_before) / (time.monotonic() - wall_before)
        crashes = vidora.stderr().count(CRASH_NOTE)
        gpu_workers = sum(thread_count(pid, "SkiaGPUWorker") for pid in child_pids(vidora))
        return first_paint_s, changes / seconds, grabs / seconds, cpu, crashes, gpu_workers


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--with", dest="settings", action="append",
                        help="VAR=VALUE[,VAR=VALUE] for the program: one configuration")
    arguments = parser.parse_args()
    configurations = [("WebKit's defaults", {})]
    for settings in arguments.settings or ["WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"]:
        configurations.append((settings, dict(s.split("=", 1) for s in settings.split(","))))
    with tempfile.TemporaryDirectory() as scratch:
        os.environ.setdefault("VIDORA_TEST_CLIPS", scratch)
        # Taken in turns, so that a change in the machine's load meets each alike.
        runs = {name: [] for name, _ in configurations}
        for _ in range(arguments.runs):
            for name, environment in configurations:
                runs[name].append(one_run(environment, arguments.seconds))
        for name, _ in configurations:
            paint, fps, grab_rate, cpu, crashes, gpu_workers = zip(*runs[name])
            print(f"{name}: first paint {statistics.median(paint):.2f} s, "
                  f"preview {statistics.median(fps):.1f} frames/s "
                  f"(runs {', '.join(f'{f:.1f}' for f in fps)}; "
                  f"grabbed {statistics.median(grab_rate):.0f}/s), "
                  f"CPU {statistics.median(cpu):.2f} cores, "
                  f"web process ended {sum(crashes)} times in {arguments.runs} runs, "
                  f"{max(gpu_workers)} GPU painting threads")


if __name__ == "__main__":
    main()

"""Drives vidora-headless over its JSON-lines protocol for end-to-end tests."""

import hashlib
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
from fractions import Fraction

HEADLESS = os.environ.get("VIDORA_HEADLESS", "vidora-headless")
DEFAULT_TIMEOUT_S = 60


class Headless:
    """One vidora-headless process. Use as a context manager.

    With `defer_reading=True` nothing after the ready line is read until
    start_reading(), so a test can play a client that writes before it reads."""

    def __init__(self, *args, env=None, defer_reading=False, program=HEADLESS):
        self.process = subprocess.Popen(
            [program, *args],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=env,
        )
        self.raw_lines = []  # every line, exactly as printed
        self._answers = {}
        self._events = []
        self._cond = threading.Condition()
        self._next_id = 1
        self._reader = threading.Thread(target=self._read, daemon=True)
        ready = self.process.stdout.readline()
        if not ready:
            raise RuntimeError("no ready line: " + self.process.stderr.read().decode())
        self.ready = json.loads(ready)
        self.media_port = self.ready["mediaPort"]
        if not defer_reading:
            self.start_reading()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def start_reading(self):
        """Starts reading the lines printed after the ready line."""
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            text = line.decode("utf-8")
            message = json.loads(text)
            with self._cond:
                self.raw_lines.append(text.rstrip("\n"))
                if "event" in message:
                    self._events.append(message)
                else:
                    self._answers[message["id"]] = message
                self._cond.notify_all()

    def send_line(self, line):
        self.process.stdin.write(line.encode("utf-8") + b"\n")
        self.process.stdin.flush()

    def send(self, cmd, args=None):
        """Sends a call and returns its id without waiting."""
        with self._cond:
            call_id = self._next_id
            self._next_id += 1
        request = {"id": call_id, "cmd": cmd}
        if args is not None:
            request["args"] = args
        self.send_line(json.dumps(request))
        return call_id

    def send_batch(self, calls):
        """Sends every (cmd, args) of `calls` in one write, without waiting
        for answers; returns their ids. Blocks while the shell does not read."""
        with self._cond:
            first = self._next_id
            self._next_id += len(calls)
        requests = []
        for offset, (cmd, args) in enumerate(calls):
            request = {"id": first + offset, "cmd": cmd}
            if args is not None:
                request["args"] = args
            requests.append(json.dumps(request) + "\n")
        self.process.stdin.write("".join(requests).encode("utf-8"))
        self.process.stdin.flush()
        return list(range(first, first + len(calls)))

    def answer(self, call_id, timeout=DEFAULT_TIMEOUT_S):
        with self._cond:
            if not self._cond.wait_for(lambda: call_id in self._answers, timeout):
                raise TimeoutError(f"no answer to call {call_id}")
            return self._answers[call_id]

    def call(self, cmd, args=None, timeout=DEFAULT_TIMEOUT_S):
        """Sends a call and waits for its answer line (a dict)."""
        return self.answer(self.send(cmd, args), timeout)

    def value(self, cmd, args=None, timeout=DEFAULT_TIMEOUT_S):
        """The value of a call that must succeed."""
        reply = self.call(cmd, args, timeout)
        if not reply["ok"]:
            raise AssertionError(f"{cmd} failed: {reply['error']}")
        return reply["value"]

    def lines(self):
        """A snapshot of every line printed after the ready line."""
        with self._cond:
            return list(self.raw_lines)

    def wait_until(self, condition, timeout=DEFAULT_TIMEOUT_S):
        """Waits until `condition(lines)` holds for the lines printed so far."""
        with self._cond:
            if not self._cond.wait_for(lambda: condition(self.raw_lines), timeout):
                raise TimeoutError("the expected lines did not come")

    def events(self, name=None):
        with self._cond:
            return [e for e in self._events if name is None or e["event"] == name]

    def wait_event(self, name, predicate=lambda payload: True, timeout=DEFAULT_TIMEOUT_S):
        """Waits for an event `name` whose payload satisfies `predicate`."""
        def found():
            return next((e["payload"] for e in self._events
                         if e["event"] == name and predicate(e["payload"])), None)
        with self._cond:
            if not self._cond.wait_for(lambda: found() is not None, timeout):
                raise TimeoutError(f"no {name} event")
            return found()

    def wait_for_exit(self, timeout=DEFAULT_TIMEOUT_S):
        """Waits for the process to end and for every line it printed to be
        read: the pipe may still hold its last lines when the exit is seen.
        Returns the exit status."""
        status = self.process.wait(timeout)
        self._reader.join(timeout)
        return status

    def close(self):
        # Closing its input is how a client says goodbye; a process that has
        # already ended (a restart, a crash) still leaves the pipe to close.
        running = self.process.poll() is None
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        if running:
            try:
                self.process.wait(timeout=DEFAULT_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self._reader.is_alive():
            self._reader.join(timeout=DEFAULT_TIMEOUT_S)
        self.process.stdout.close()
        self.process.stderr.close()


# --- Helpers shared by the end-to-end scripts --------------------------------

CURL = "/usr/bin/curl"
# The installed tools, found on PATH as the program's own search ends.
FFMPEG = shutil.which("ffmpeg") or "ffmpeg"
FFPROBE = shutil.which("ffprobe") or "ffprobe"
CLIP_CACHE = os.environ.get("VIDORA_TEST_CLIPS")

# Output arguments of a small, fast H.264 clip.
H264 = ("-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p")


def lavfi_clip_args(source, frames, *extra):
    """ffmpeg arguments of a clip made from a lavfi video source."""
    return ("-f", "lavfi", "-i", source, "-frames:v", str(frames), *extra, *H264)


def make_clip(dest, *ffmpeg_args, remux=()):
    """Writes the clip that ffmpeg makes from `ffmpeg_args` to `dest`.

    `remux`: arguments of a second run that copies the streams, for what
    ffmpeg writes only then (such as "-metadata:s:v", "rotate=90").
    With VIDORA_TEST_CLIPS set, the clip is made once into that folder (named
    after the arguments) and copied from there on later runs."""
    dest = os.fspath(dest)
    suffix = os.path.splitext(dest)[1].lower()
    if not CLIP_CACHE:
        _make_clip_file(dest, ffmpeg_args, remux)
        return dest
    key = "\0".join([suffix, *ffmpeg_args, "remux", *remux])
    digest = hashlib.sha1(key.encode("utf-8")).hexdigest()[:16]
    cached = os.path.join(CLIP_CACHE, f"e2e-{digest}{suffix}")
    if not os.path.exists(cached):
        os.makedirs(CLIP_CACHE, exist_ok=True)
        # A private name first: another script may be making the same clip.
        partial = os.path.join(CLIP_CACHE, f".e2e-{digest}-{os.getpid()}{suffix}")
        _make_clip_file(partial, ffmpeg_args, remux)
        os.replace(partial, cached)
    shutil.copyfile(cached, dest)
    return dest


def _make_clip_file(output, ffmpeg_args, remux):
    if not remux:
        _run_ffmpeg(ffmpeg_args, output)
        return
    first = output + ".first" + os.path.splitext(output)[1]
    try:
        _run_ffmpeg(ffmpeg_args, first)
        _run_ffmpeg(("-i", first, "-c", "copy", *remux), output)
    finally:
        if os.path.exists(first):
            os.remove(first)


def _run_ffmpeg(ffmpeg_args, output):
    subprocess.run([FFMPEG, "-v", "error", "-nostdin", "-y", *ffmpeg_args, output],
                   check=True, timeout=DEFAULT_TIMEOUT_S)


def export_request(videos, dest, slow_all=False):
    """The request of a batch of `videos` into `dest` with a neutral look and
    light files."""
    return {"destDir": dest, "presetId": "esporte_vivo", "intensity": 0.0,
            "sharpness": "off", "sizeMode": "light", "slowAll": slow_all, "videos": videos}


def export_videos(core, videos, dest, slow_all=False):
    """Exports `videos` into `dest` with a neutral look and light files; the
    batch's summary."""
    reply = core.call("start_batch_export", {"req": export_request(videos, dest, slow_all)})
    if not reply["ok"]:
        raise AssertionError(f"start_batch_export failed: {reply['error']}")
    return core.wait_event("batch-done", lambda s: s["destDir"] == dest)


def class_temp_folder(test_class):
    """A temporary folder that is removed after the last test of `test_class`."""
    folder = tempfile.TemporaryDirectory()
    test_class.addClassCleanup(folder.cleanup)
    return folder.name


def ffprobe(path):
    """ffprobe's JSON report of a file: its "format" and "streams" (empty when unreadable)."""
    result = subprocess.run(
        [FFPROBE, "-v", "quiet", "-print_format", "json", "-show_format", "-show_streams",
         os.fspath(path)], capture_output=True, timeout=DEFAULT_TIMEOUT_S)
    return json.loads(result.stdout or b"{}")


def sample_aspect(stream):
    """The stream's pixel aspect; square when ffprobe knows none."""
    text = stream.get("sample_aspect_ratio", "1:1")
    numerator, denominator = (int(part) for part in text.split(":"))
    return Fraction(1) if numerator == 0 else Fraction(numerator, denominator)


class HttpReply:
    """One reply as curl received it: the head exactly as sent, and the body."""

    def __init__(self, raw):
        head, separator, self.body = raw.partition(b"\r\n\r\n")
        self.head = (head + separator).decode("utf-8")
        lines = self.head.split("\r\n")
        self.status = int(lines[0].split(" ")[1]) if separator else None
        self.headers = [tuple(line.split(": ", 1)) for line in lines[1:] if line]

    def header(self, name):
        """The value of the one header line `name` (any case), or None."""
        values = [value for key, value in self.headers if key.lower() == name.lower()]
        if len(values) > 1:
            raise AssertionError(f"{name} sent {len(values)} times")
        return values[0] if values else None


def curl(url, *options):
    """Fetches `url` with curl and the given options; the head is kept (-i)."""
    result = subprocess.run([CURL, "-s", "-i", "--max-time", "30", *options, url],
                            capture_output=True, timeout=DEFAULT_TIMEOUT_S)
    return HttpReply(result.stdout)


def messages(core):
    """Every line that `core` printed after its ready line, parsed, in order."""
    return [json.loads(line) for line in core.lines()]


def raw_answer(core, call_id):
    """The answer line of call `call_id` exactly as `core` printed it."""
    core.answer(call_id)
    prefix = '{"id":%d,' % call_id
    return next(line for line in core.lines() if line.startswith(prefix))


def child_pids(core):
    """Process ids of the running children of `core`'s process."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue  # ended meanwhile
        if int(fields[1]) == core.process.pid and fields[0] != "Z":
            pids.append(int(entry))
    return pids

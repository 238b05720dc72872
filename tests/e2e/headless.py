"""Drives vidora-headless over its JSON-lines protocol for end-to-end tests."""

import json
import os
import queue
import subprocess
import threading

HEADLESS = os.environ.get("VIDORA_HEADLESS", "vidora-headless")
DEFAULT_TIMEOUT_S = 60


class Headless:
    """One vidora-headless process. Use as a context manager."""

    def __init__(self, *args, env=None):
        self.process = subprocess.Popen(
            [HEADLESS, *args],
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
        self._reader.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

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

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=DEFAULT_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._reader.join(timeout=DEFAULT_TIMEOUT_S)
        self.process.stdout.close()
        self.process.stderr.close()

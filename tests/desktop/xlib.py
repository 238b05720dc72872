"""The two things of the X protocol that no command-line tool here does: send a
window the close request a window manager sends, and watch the requests a
window sends to the window manager. Through libX11 with ctypes.

Each Connection is one connection to the display, used by one thread."""

import ctypes
import ctypes.util
import select
import time

_CLIENT_MESSAGE = 33
_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_NO_EVENT_MASK = 0


class _ClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _Event(ctypes.Union):
    # Xlib's XEvent is 24 longs whatever the kind of event.
    _fields_ = [("type", ctypes.c_int), ("xclient", _ClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


def _load():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    signatures = {
        "XOpenDisplay": (ctypes.c_void_p, [ctypes.c_char_p]),
        "XCloseDisplay": (ctypes.c_int, [ctypes.c_void_p]),
        "XDefaultRootWindow": (ctypes.c_ulong, [ctypes.c_void_p]),
        "XInternAtom": (ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]),
        "XGetAtomName": (ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_ulong]),
        "XFree": (ctypes.c_int, [ctypes.c_void_p]),
        "XSendEvent": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_long, ctypes.POINTER(_Event)]),
        "XSelectInput": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]),
        "XSync": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int]),
        "XPending": (ctypes.c_int, [ctypes.c_void_p]),
        "XNextEvent": (ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(_Event)]),
        "XConnectionNumber": (ctypes.c_int, [ctypes.c_void_p]),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(x11, name)
        function.restype = result
        function.argtypes = arguments
    return x11


_x11 = _load()


class ClientMessage:
    """One client message as received: its window, type and five data words
    (atoms among them by name where the type says they are atoms)."""

    def __init__(self, window, message_type, data):
        self.window = window
        self.message_type = message_type
        self.data = data

    def __repr__(self):
        return f"ClientMessage({self.window:#x}, {self.message_type}, {self.data})"


class Connection:
    """A connection to the X display `display` (":N"). Use as a context manager."""

    def __init__(self, display):
        self._display = _x11.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open the display {display}")
        self._root = _x11.XDefaultRootWindow(self._display)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self._display:
            _x11.XCloseDisplay(self._display)
            self._display = None

    def atom(self, name):
        return _x11.XInternAtom(self._display, name.encode(), 0)

    def atom_name(self, atom):
        text = _x11.XGetAtomName(self._display, atom)
        if not text:
            return None
        try:
            return ctypes.string_at(text).decode()
        finally:
            _x11.XFree(text)

    def request_close(self, window):
        """Asks `window` to close, as a window manager does when its close
        button is pressed: WM_DELETE_WINDOW through WM_PROTOCOLS."""
        event = _Event()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self.atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = self.atom("WM_DELETE_WINDOW")
        event.xclient.data[1] = 0  # CurrentTime
        if not _x11.XSendEvent(self._display, window, 0, _NO_EVENT_MASK, ctypes.byref(event)):
            raise RuntimeError("the close request was not sent")
        _x11.XSync(self._display, 0)

    def watch_window_manager_requests(self):
        """From now on, keeps the client messages windows send to the root
        window, which is where they ask the window manager for a new state.
        Selecting them on the server is done when this returns."""
        _x11.XSelectInput(self._display, self._root, _SUBSTRUCTURE_NOTIFY_MASK)
        _x11.XSync(self._display, 0)

    def received_client_messages(self):
        """Every client message the server has sent so far and not yet read.
        The round trip first makes it include all that other clients' earlier
        requests brought about."""
        _x11.XSync(self._display, 0)
        received = []
        event = _Event()
        while _x11.XPending(self._display):
            _x11.XNextEvent(self._display, ctypes.byref(event))
            if event.type == _CLIENT_MESSAGE:
                received.append(self._client_message(event))
        return received

    def _client_message(self, event):
        return ClientMessage(event.xclient.window, self.atom_name(event.xclient.message_type),
                             list(event.xclient.data))

    def wait_client_message(self, predicate, timeout_s):
        """Reads events until a client message satisfies `predicate`; returns
        every client message read, that one last. Raises TimeoutError."""
        received = []
        deadline = time.monotonic() + timeout_s
        event = _Event()
        while True:
            while _x11.XPending(self._display):
                _x11.XNextEvent(self._display, ctypes.byref(event))
                if event.type != _CLIENT_MESSAGE:
                    continue
                message = self._client_message(event)
                received.append(message)
                if predicate(message):
                    return received
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no such client message; received {received}")
            # Wakes up as soon as the server sends anything.
            select.select([_x11.XConnectionNumber(self._display)], [], [], left)

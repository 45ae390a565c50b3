"""A pointer for a Wayland compositor that has no input devices of its own
(sway's headless back end), through the virtual-pointer protocol
(zwlr_virtual_pointer_v1).

It speaks the Wayland wire format over the compositor's socket itself: the
few requests it needs are fixed by the protocol, and no generated bindings or
protocol files are needed.

    with VirtualPointer("/run/user/1000/wayland-1", 1280, 1024) as pointer:
        pointer.move(400, 300)
        pointer.click()
"""

import socket
import struct
import time

BTN_LEFT = 0x110
BTN_RIGHT = 0x111

_DISPLAY = 1  # wl_display is object 1 on every connection

# Request opcodes, in the order the protocols declare them.
_DISPLAY_SYNC, _DISPLAY_GET_REGISTRY = 0, 1
_REGISTRY_BIND = 0
_MANAGER_CREATE_VIRTUAL_POINTER = 0
_POINTER_MOTION_ABSOLUTE, _POINTER_BUTTON, _POINTER_FRAME, _POINTER_DESTROY = 1, 2, 4, 8

# Event opcodes.
_DISPLAY_ERROR = 0
_REGISTRY_GLOBAL = 0
_CALLBACK_DONE = 0

MANAGER_INTERFACE = "zwlr_virtual_pointer_manager_v1"


class WaylandError(RuntimeError):
    pass


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def _read_string(payload, offset):
    (length,) = struct.unpack_from("<I", payload, offset)
    text = payload[offset + 4:offset + 4 + length - 1].decode()
    return text, offset + 4 + length + (-length % 4)


class VirtualPointer:
    """A pointer device of the compositor's seat. Places are in the
    compositor's layout, whose size (one output at 0, 0) is given."""

    def __init__(self, socket_path, width, height, timeout=10.0):
        self.width, self.height = width, height
        self._timeout = timeout
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.settimeout(timeout)
        self._socket.connect(socket_path)
        self._pending = b""
        self._next_id = 2
        self._started = time.monotonic()
        self.position = None

        registry = self._new_id()
        self._send(_DISPLAY, _DISPLAY_GET_REGISTRY, struct.pack("<I", registry))
        globals_ = {}

        def on_event(obj, opcode, payload):
            if obj == registry and opcode == _REGISTRY_GLOBAL:
                (name,) = struct.unpack_from("<I", payload)
                interface, offset = _read_string(payload, 4)
                globals_[interface] = name
        self._roundtrip(on_event)
        if MANAGER_INTERFACE not in globals_:
            self.close()
            raise WaylandError(f"the compositor offers no {MANAGER_INTERFACE}")

        manager = self._new_id()
        self._send(registry, _REGISTRY_BIND,
                   struct.pack("<I", globals_[MANAGER_INTERFACE]) + _string(MANAGER_INTERFACE)
                   + struct.pack("<II", 1, manager))
        self._pointer = self._new_id()
        # No seat named: the compositor's default one.
        self._send(manager, _MANAGER_CREATE_VIRTUAL_POINTER, struct.pack("<II", 0, self._pointer))
        self._roundtrip()

    def move(self, x, y):
        """Puts the pointer at the layout point (x, y)."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise ValueError(f"({x}, {y}) is outside the {self.width} x {self.height} layout")
        self._send(self._pointer, _POINTER_MOTION_ABSOLUTE,
                   struct.pack("<IIIII", self._time(), x, y, self.width, self.height))
        self._frame()
        self.position = (x, y)

    def glide(self, x, y, steps=8, pause=0.02):
        """Moves to (x, y) the way a hand does: in several steps, the last
        ones inside whatever lies at (x, y). (Xwayland 22 under sway delivers
        a press that follows a single jump into a window at the pointer's
        earlier place.)"""
        start = self.position or (x, y)
        for step in range(1, steps + 1):
            self.move(start[0] + (x - start[0]) * step // steps,
                      start[1] + (y - start[1]) * step // steps)
            time.sleep(pause)

    def press(self, button=BTN_LEFT):
        self._button(button, 1)

    def release(self, button=BTN_LEFT):
        self._button(button, 0)

    def click(self, button=BTN_LEFT):
        self.press(button)
        time.sleep(0.05)
        self.release(button)

    def close(self):
        if self._socket is None:
            return
        try:
            if hasattr(self, "_pointer"):
                self._send(self._pointer, _POINTER_DESTROY)
                self._roundtrip()
        except (OSError, WaylandError):
            pass
        self._socket.close()
        self._socket = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _button(self, button, state):
        self._send(self._pointer, _POINTER_BUTTON, struct.pack("<III", self._time(), button, state))
        self._frame()

    def _frame(self):
        self._send(self._pointer, _POINTER_FRAME)
        # Back from the compositor: the event went to the clients.
        self._roundtrip()

    def _time(self):
        return int((time.monotonic() - self._started) * 1000) & 0xFFFFFFFF

    def _new_id(self):
        new = self._next_id
        self._next_id += 1
        return new

    def _send(self, obj, opcode, payload=b""):
        size = 8 + len(payload)
        self._socket.sendall(struct.pack("<II", obj, (size << 16) | opcode) + payload)

    def _roundtrip(self, on_event=None):
        """Waits until the compositor has handled every request sent so far,
        passing each event that arrives meanwhile to on_event."""
        callback = self._new_id()
        self._send(_DISPLAY, _DISPLAY_SYNC, struct.pack("<I", callback))
        deadline = time.monotonic() + self._timeout
        while True:
            for obj, opcode, payload in self._read_events(deadline):
                if obj == _DISPLAY and opcode == _DISPLAY_ERROR:
                    _, code = struct.unpack_from("<II", payload)
                    message, _ = _read_string(payload, 8)
                    raise WaylandError(f"protocol error {code}: {message}")
                if obj == callback and opcode == _CALLBACK_DONE:
                    return
                if on_event:
                    on_event(obj, opcode, payload)

    def _read_events(self, deadline):
        self._socket.settimeout(max(0.01, deadline - time.monotonic()))
        data = self._socket.recv(65536)
        if not data:
            raise WaylandError("the compositor closed the connection")
        self._pending += data
        events = []
        while len(self._pending) >= 8:
            obj, word = struct.unpack_from("<II", self._pending)
            size = word >> 16
            if size < 8 or len(self._pending) < size:
                break
            events.append((obj, word & 0xFFFF, self._pending[8:size]))
            self._pending = self._pending[size:]
        return events

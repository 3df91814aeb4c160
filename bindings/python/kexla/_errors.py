"""KexlaError: a failure the library reported, with its status, message and position."""

import ctypes

from ._library import LOCK, library


def error_message(status):
    """The library's message for a status code ("" for a code without one)."""
    buffer = ctypes.create_string_buffer(256)
    with LOCK:
        library().KXGETERRORSTRING(status, buffer, 255)
    return buffer.value.decode("latin-1")


class KexlaError(Exception):
    """A status other than 1. position is the 1-based index into formula where compiling
    failed, or None; message is the library's text for the status."""

    def __init__(self, status, message=None, position=None, formula=None):
        self.status = status
        self.message = error_message(status) if message is None else message
        self.position = position if position is not None and position >= 0 else None
        self.formula = formula
        text = f"error {status}: {self.message}"
        if self.position is not None:
            text += f" at position {self.position}"
        if formula is not None:
            text += f" in {formula!r}"
        super().__init__(text)


def check(status, formula=None, handle=None):
    """Raises KexlaError unless status is 1; a handle supplies the error position."""
    if status == 1:
        return
    position = None
    if handle is not None:
        pos = ctypes.c_int16(-1)
        library().KXGETERRORPOS(handle, ctypes.byref(pos))
        position = pos.value
    raise KexlaError(status, position=position, formula=formula)

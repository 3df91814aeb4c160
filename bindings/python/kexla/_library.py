"""Finding and loading libkxeval, the C prototypes, and the one lock around every call."""

import ctypes
import ctypes.util
import os
import threading
from pathlib import Path

from ._values import TExprValue

# The library is single-threaded: every call into it, from any Python thread, holds this
# lock. It is re-entrant because host functions run inside an evaluation and may call back
# into the library (to make a string result, for example).
LOCK = threading.RLock()

_NAMES = ("libkxeval.so", "libkxeval.so.0")
_PACKAGE_DIR = Path(__file__).resolve().parent
_BUILD_DIR = _PACKAGE_DIR.parent.parent.parent / "build"


class LibraryNotFoundError(OSError):
    """libkxeval.so could not be found or loaded."""


def _installed_dir():
    """The library's directory of a tree cmake --install made, relative to the package."""
    try:
        from ._installed import LIBRARY_DIR
    except ImportError:
        return None
    return (_PACKAGE_DIR / LIBRARY_DIR).resolve()


def _candidates():
    """Where the library may be, in the order it is looked for."""
    installed = _installed_dir()
    for directory in (_PACKAGE_DIR, _PACKAGE_DIR.parent) + ((installed,) if installed else ()) + (
            _BUILD_DIR,):
        for name in _NAMES:
            yield directory / name


def _find():
    configured = os.environ.get("KEXLA_LIBRARY")
    if configured:
        try:
            return ctypes.CDLL(configured), configured
        except OSError as error:
            raise LibraryNotFoundError(
                f"KEXLA_LIBRARY is {configured!r}, which cannot be loaded: {error}") from None
    for candidate in _candidates():
        if candidate.exists():
            try:
                return ctypes.CDLL(str(candidate)), str(candidate)
            except OSError as error:
                raise LibraryNotFoundError(
                    f"{candidate} exists but cannot be loaded: {error}") from None
    installed = ctypes.util.find_library("kxeval")  # the system's library search
    if installed:
        try:
            return ctypes.CDLL(installed), installed
        except OSError:
            pass
    raise LibraryNotFoundError(
        "libkxeval.so not found: KEXLA_LIBRARY is not set, and the library is neither "
        f"beside the kexla package ({_PACKAGE_DIR}, {_PACKAGE_DIR.parent}), nor in the "
        f"build tree ({_BUILD_DIR}), nor found by the system's library search. Build it with 'cmake -S . -B build && cmake --build "
        "build', or set KEXLA_LIBRARY to the path of libkxeval.so.")


c_int16, c_int32, c_uint8, c_uint16 = ctypes.c_int16, ctypes.c_int32, ctypes.c_uint8, ctypes.c_uint16
c_double, c_char_p, c_void_p = ctypes.c_double, ctypes.c_char_p, ctypes.c_void_p
_VALUE = ctypes.POINTER(TExprValue)

FUNCTION_PROC = ctypes.CFUNCTYPE(None, c_uint8, _VALUE, _VALUE, ctypes.POINTER(c_int16), c_int32)
ENUM_CALLBACK = ctypes.CFUNCTYPE(None, c_char_p, c_uint8, c_char_p, c_uint8, c_int32)

_PROTOTYPES = {
    "KXINITEXPRESSION": (c_int32, [c_int32]),
    "KXFREEEXPRESSION": (c_int16, [c_int32]),
    "KXGETERRORSTRING": (None, [c_int16, c_char_p, c_uint16]),
    "KXGETERRORPOS": (c_int16, [c_int32, ctypes.POINTER(c_int16)]),
    "KXSETEXPRESSION": (c_int16, [c_int32, c_char_p]),
    "KXGETEXPRESSION": (c_int16, [c_int32, c_char_p, c_uint16]),
    "KXGETRETURNTYPE": (c_int16, [c_int32]),
    "KXEVALUATE": (c_int16, [c_int32, c_char_p, c_uint16]),
    "KXEVALUATEPRIM": (c_int16, [c_int32, _VALUE]),
    "KXFREEVALUE": (None, [_VALUE]),
    # Returns the packed record by value, which is a hidden first argument pointing at the
    # caller's storage; ctypes cannot describe a packed result, so it is called that way.
    "KXCOPYVALUE": (None, [_VALUE, _VALUE]),
    "KXEVALEXPRESSION": (c_int16, [c_char_p, ctypes.POINTER(c_uint8), c_char_p, c_uint16]),
    "KXADDVARIABLE": (c_int16, [c_int32, c_char_p, c_uint8]),
    "KXSETSTRINGVARIABLE": (c_int16, [c_int32, c_char_p, c_char_p]),
    "KXSETVARFROMSTRING": (c_int16, [c_int32, c_char_p, c_char_p]),
    "KXSETINTEGERVARIABLE": (c_int16, [c_int32, c_char_p, c_int32]),
    "KXSETFLOATVARIABLE": (c_int16, [c_int32, c_char_p, c_double]),
    "KXSETBOOLEANVARIABLE": (c_int16, [c_int32, c_char_p, c_int16]),
    "KXSETDATEVARIABLE": (c_int16, [c_int32, c_char_p, c_double]),
    "KXGETVARIABLEPRIM": (c_int16, [c_int32, c_char_p, _VALUE]),
    "KXPEEKVARIABLE": (c_int16, [c_int32, c_int16, c_char_p, c_uint16, _VALUE]),
    "KXGETVARIABLECOUNT": (c_int16, [c_int32]),
    "KXADDCONSTANTPRIM": (c_int16, [c_char_p, _VALUE]),
    "KXADDSTRINGCONSTANT": (c_int16, [c_char_p, c_char_p]),
    "KXADDDATECONSTANT": (c_int16, [c_char_p, c_double]),
    "KXADDNUMERICCONSTANT": (c_int16, [c_char_p, c_double]),
    "KXADDBOOLEANCONSTANT": (c_int16, [c_char_p, c_int16]),
    "KXGETCONSTANTPRIM": (c_int16, [c_char_p, _VALUE]),
    "KXFREECONSTANT": (c_int16, [c_char_p]),
    "KXGETFUNCTIONCOUNT": (c_int16, []),
    "KXENUMFUNCTIONS": (c_int16, [ENUM_CALLBACK, c_int32]),
    "KXGETFUNCTIONPROTO": (c_int16, [c_char_p, c_int32, c_char_p, ctypes.POINTER(c_uint8)]),
    "KXREGISTERFUNCTION": (c_int16, [c_char_p, c_uint8, c_char_p, c_int16, FUNCTION_PROC]),
    "KXUNREGISTERFUNCTION": (c_int16, [c_int16]),
    "KXCREATESTRING": (c_void_p, [c_char_p]),
}

_loaded = None
_loaded_path = None


def library():
    """The loaded library, with its prototypes set; loads it on first use."""
    global _loaded, _loaded_path
    with LOCK:
        if _loaded is None:
            lib, path = _find()
            for name, (result, arguments) in _PROTOTYPES.items():
                try:
                    function = getattr(lib, name)
                except AttributeError:
                    raise LibraryNotFoundError(
                        f"{path} does not export {name}: it is not a complete Kexla "
                        "library (rebuild it, or point KEXLA_LIBRARY at another)") from None
                function.restype = result
                function.argtypes = arguments
            _loaded, _loaded_path = lib, path
        return _loaded


def library_path():
    """The path of the library in use (loading it if needed)."""
    library()
    return _loaded_path

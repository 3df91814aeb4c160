"""What the host adds library-wide: constants and functions written in Python."""

import collections
import ctypes
import threading

from ._errors import KexlaError, check
from ._library import ENUM_CALLBACK, FUNCTION_PROC, LOCK, library
from ._values import (FLOAT, INTEGER, TYPE_NAMES, TExprValue, decode, encode, fill,
                      to_day_number, to_python, type_code, type_of)

FunctionInfo = collections.namedtuple("FunctionInfo", "name result_type signature min_args")

# Statuses a Python host function reports when it fails.
STATUS_TYPE_MISMATCH = 10
STATUS_INVALID_FUNCTION = 13
STATUS_DIVISION_BY_ZERO = 14
STATUS_OUT_OF_RANGE = 19
STATUS_DOMAIN_ERROR = 20
STATUS_FLOAT_ERROR = 21
STATUS_FLOAT_OVERFLOW = 22

# What an exception raised by the function itself becomes, most specific first (a
# ZeroDivisionError is an ArithmeticError too). ValueError is what math raises for an
# argument outside a function's domain (math.sqrt(-1)). Anything else is 13.
_RAISED = ((ZeroDivisionError, STATUS_DIVISION_BY_ZERO), (OverflowError, STATUS_FLOAT_OVERFLOW),
           (ArithmeticError, STATUS_FLOAT_ERROR), (ValueError, STATUS_DOMAIN_ERROR))

# Every procedure handed to the library stays alive for the rest of the process: formulas
# compiled while a function was registered keep calling it after it is unregistered.
_procedures = {}

# A Python exception raised inside a host function, kept to chain it to the KexlaError that
# the evaluation then raises.
_pending = threading.local()


def begin_evaluation():
    _pending.error = None


def raise_pending(status, formula):
    error = getattr(_pending, "error", None)
    _pending.error = None
    if error is None or status == 1:
        return
    if not isinstance(error, Exception):  # KeyboardInterrupt, SystemExit: not a failure
        raise error
    raise KexlaError(status, formula=formula) from error


def _status_of_raised(error):
    for kind, status in _RAISED:
        if isinstance(error, kind):
            return status
    return STATUS_INVALID_FUNCTION


def add_constant(name, value):
    """Defines a constant for every formula compiled from now on. Numbers: an int in the
    32-bit range is an Integer, any other number a Float."""
    key = encode(name)
    with LOCK:
        lib = library()
        kind = type_of(value)
        if kind == INTEGER:
            record = TExprValue()
            fill(record, INTEGER, value, None)
            status = lib.KXADDCONSTANTPRIM(key, ctypes.byref(record))
        elif kind == FLOAT:
            status = lib.KXADDNUMERICCONSTANT(key, float(value))
        elif isinstance(value, bool):
            status = lib.KXADDBOOLEANCONSTANT(key, 1 if value else 0)
        elif isinstance(value, str):
            status = lib.KXADDSTRINGCONSTANT(key, encode(value))
        else:
            status = lib.KXADDDATECONSTANT(key, to_day_number(value))
    check(status)


def constant(name):
    """The value of a constant."""
    with LOCK:
        lib = library()
        record = TExprValue()
        check(lib.KXGETCONSTANTPRIM(encode(name), ctypes.byref(record)))
        try:
            return to_python(record)
        finally:
            lib.KXFREEVALUE(ctypes.byref(record))


def remove_constant(name):
    """Removes a constant (nothing happens when there is none). Formulas compiled before
    keep its value."""
    with LOCK:
        check(library().KXFREECONSTANT(encode(name)))


def _make_string(data):
    return library().KXCREATESTRING(data)


def _procedure(function, result_kind):
    def call(count, args, result, status, _user_data):
        # Nothing may unwind into the library's frames: every exception becomes a status.
        try:
            values = [to_python(args[i]) for i in range(count)]
            answer = function(*values)
        except KexlaError as error:
            status[0] = error.status
            return
        except BaseException as error:
            status[0], _pending.error = _status_of_raised(error), error
            return
        # The answer that does not fit the result type: too large an int, or a value of
        # another kind.
        try:
            fill(result[0], result_kind, answer, _make_string)
        except OverflowError as error:
            status[0], _pending.error = STATUS_OUT_OF_RANGE, error
        except BaseException as error:
            status[0], _pending.error = STATUS_TYPE_MISMATCH, error
    return FUNCTION_PROC(call)


def register_function(name, function, signature="", result="F", min_args=None):
    """Registers a Python callable as a formula function and returns its id.

    signature has one letter per parameter ("IBCFSDA...": Integer, Boolean, Char, Float,
    String, Date, ANY, ...); the arguments arrive converted to those types as Python
    values. result is the result type: a letter, a type name or a Python type. min_args
    (default: all) is how many arguments a call must pass. The callable may raise
    KexlaError(status) to fail with that status. Another exception fails the evaluation
    with ZeroDivisionError -> 14, OverflowError -> 22, another ArithmeticError -> 21,
    ValueError -> 20 (math's domain errors), anything else -> 13; an answer that does not
    fit the result type is 19 (an int beyond 32 bits) or 10. The KexlaError raised from
    the evaluation has the exception as its __cause__.
    """
    result_kind = type_code(result)
    if min_args is None:
        min_args = len(signature)
    procedure = _procedure(function, result_kind)
    with LOCK:
        answer = library().KXREGISTERFUNCTION(encode(name), result_kind, encode(signature),
                                              min_args, procedure)
    if answer < 100:  # ids start at 9000; anything small is a failure status
        raise KexlaError(answer)
    _procedures[answer] = procedure
    return answer


def unregister_function(function_id):
    """Removes a registered function from new formulas."""
    with LOCK:
        check(library().KXUNREGISTERFUNCTION(function_id))


def functions():
    """Every function the library knows, as FunctionInfo tuples sorted by name; the result
    type is a type name and the signature one upper-case letter per parameter."""
    found = []

    def collect(name, result_type, signature, min_args, _user_data):
        found.append(FunctionInfo(decode(name or b""), TYPE_NAMES.get(result_type, str(result_type)),
                                  decode(signature or b""), min_args))

    callback = ENUM_CALLBACK(collect)
    with LOCK:
        check(library().KXENUMFUNCTIONS(callback, 0))
    return sorted(found)

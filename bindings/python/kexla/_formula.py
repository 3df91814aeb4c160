"""Formulas: compiled once on a handle of their own, evaluated as often as needed."""

import ctypes
import datetime

from . import _host
from ._errors import KexlaError, check
from ._library import LOCK, library
from ._values import (TYPE_NAMES, TExprValue, decode, encode, to_day_number, to_python,
                      type_code, type_of)

_INT32 = range(-2**31, 2**31)

STATUS_SYNTAX_ERROR = 3
STATUS_DUPLICATE_IDENTIFIER = 30

# Formulas read the first 32 characters of a variable's name (a bracketed name with its
# brackets); a longer name could be declared but never used.
MAX_NAME_LENGTH = 32

# Keywords, functions and constants are found before variables, so a variable of such a
# name would never be read.
_KEYWORDS = frozenset(("AND", "OR", "XOR", "NOT", "DIV", "MOD", "LIKE"))


def _text(value, what):
    """value as the library's 8-bit text: a str without NUL characters, which would end
    the text early."""
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    if "\x00" in value:
        raise ValueError(f"{what} contains a NUL character: {value!r}")
    return encode(value)


def _hidden(lib, name):
    """True when a keyword, function or constant of that name hides a variable."""
    if name.startswith("["):
        return False
    if name.upper() in _KEYWORDS:
        return True
    key = encode(name)
    signature, minimum = ctypes.create_string_buffer(1024), ctypes.c_uint8()
    if lib.KXGETFUNCTIONPROTO(key, 0, signature, ctypes.byref(minimum)) == 1:
        return True
    record = TExprValue()
    if lib.KXGETCONSTANTPRIM(key, ctypes.byref(record)) != 1:
        return False
    lib.KXFREEVALUE(ctypes.byref(record))
    return True


def _declare(lib, handle, name, value):
    key = _text(name, "a variable name")
    if len(name) > MAX_NAME_LENGTH:
        raise ValueError(f"the variable name {name!r} is longer than {MAX_NAME_LENGTH} "
                         f"characters: formulas read only the first {MAX_NAME_LENGTH}")
    if _hidden(lib, name):
        raise KexlaError(STATUS_DUPLICATE_IDENTIFIER,
                         f"Duplicate identifier ({name} is a keyword, function or constant: "
                         "a variable of that name could never be read)")
    kind = type_code(value) if isinstance(value, type) else type_of(value)
    check(lib.KXADDVARIABLE(handle, key, kind))
    if not isinstance(value, type):
        check(_store(lib, handle, name, value))


def _take(record):
    """The Python value of a record the library handed over, which is then released."""
    try:
        return to_python(record)
    finally:
        library().KXFREEVALUE(ctypes.byref(record))


def _store(lib, handle, name, value):
    """Stores value into the variable name through the typed setter of its Python type;
    the library converts it to the variable's type."""
    key = _text(name, "a variable name")
    if isinstance(value, bool):
        return lib.KXSETBOOLEANVARIABLE(handle, key, 1 if value else 0)
    if isinstance(value, int):
        if value in _INT32:
            return lib.KXSETINTEGERVARIABLE(handle, key, value)
        return lib.KXSETFLOATVARIABLE(handle, key, float(value))
    if isinstance(value, float):
        return lib.KXSETFLOATVARIABLE(handle, key, value)
    if isinstance(value, str):
        # Text is read as the variable's type: "7" stores 7 in an Integer variable.
        return lib.KXSETVARFROMSTRING(handle, key, _text(value, "a text value"))
    if isinstance(value, (datetime.date, datetime.time)):
        return lib.KXSETDATEVARIABLE(handle, key, to_day_number(value))
    raise TypeError(f"cannot store a {type(value).__name__} in a Kexla variable")


class Formula:
    """A formula compiled once and evaluated many times.

    Its variables are declared when it is made, each from a Python value (its type and
    first value) or a Python type (int, float, bool, str, datetime.datetime):

        f = kexla.Formula("PRICE * QTY", PRICE=9.5, QTY=int)
        f["QTY"] = 3
        f.evaluate()        # 28.5
        f(QTY=4)            # sets, then evaluates: 38.0

    Names are compared without regard to letter case and may have at most 32 characters
    (formulas read no more); a name taken by a keyword, function or constant (PI, RATE,
    SUM) is refused with status 30. A bracketed name goes in the variables dictionary with
    its brackets: kexla.Formula("[Unit Price] * 2", {"[Unit Price]": 1.25}). A blank
    formula is status 3, as an empty one is.
    """

    def __init__(self, text, variables=None, **more):
        self._handle = -1
        source = _text(text, "a formula")
        self.text = text
        declared = dict(variables or {})
        declared.update(more)
        with LOCK:
            lib = library()
            handle = lib.KXINITEXPRESSION(0)
            if handle < 0:
                raise KexlaError(50, formula=text)
            self._handle = handle
            try:
                for name, value in declared.items():
                    _declare(lib, handle, name, value)
                if not text.strip():
                    # The library gives a blank formula no value; kexla calls it an error
                    # where a formula was expected, just after the blanks.
                    raise KexlaError(STATUS_SYNTAX_ERROR, position=len(text) + 1, formula=text)
                check(lib.KXSETEXPRESSION(handle, source), text, handle)
            except BaseException:
                self.close()
                raise

    def _live(self):
        if self._handle < 0:
            raise ValueError("the formula is closed")
        return self._handle

    @property
    def result_type(self):
        """The name of the result's type as compiled ("ANY" when only a run can tell)."""
        with LOCK:
            code = library().KXGETRETURNTYPE(self._live())
        return TYPE_NAMES.get(code, str(code))

    @property
    def references(self):
        """The names the formula uses, as kexla.references gives them, with the formula's
        own variables known ('own') besides the library's names."""
        from ._references import formula_references
        return formula_references(self._live(), self.text)

    def evaluate(self):
        """The formula's value as a Python value."""
        with LOCK:
            record = TExprValue()
            _host.begin_evaluation()
            status = library().KXEVALUATEPRIM(self._live(), ctypes.byref(record))
            value = _take(record)
            _host.raise_pending(status, self.text)
            check(status, self.text)
            return value

    def evaluate_text(self):
        """The formula's value in the library's text form."""
        buffer = ctypes.create_string_buffer(256)
        with LOCK:
            _host.begin_evaluation()
            status = library().KXEVALUATE(self._live(), buffer, 255)
            _host.raise_pending(status, self.text)
            check(status, self.text)
        return decode(buffer.value)

    def __call__(self, **values):
        """Sets the given variables, then evaluates."""
        for name, value in values.items():
            self[name] = value
        return self.evaluate()

    def __getitem__(self, name):
        with LOCK:
            record = TExprValue()
            status = library().KXGETVARIABLEPRIM(self._live(), _text(name, "a variable name"),
                                                 ctypes.byref(record))
            if status != 1:
                raise KeyError(name) if status == 12 else KexlaError(status)
            return _take(record)

    def __setitem__(self, name, value):
        with LOCK:
            status = _store(library(), self._live(), name, value)
        if status == 12:
            raise KeyError(name)
        check(status)

    def variables(self):
        """The formula's variables and their values, in the library's current list order."""
        result = {}
        with LOCK:
            lib, handle = library(), self._live()
            name = ctypes.create_string_buffer(256)
            for index in range(lib.KXGETVARIABLECOUNT(handle)):
                record = TExprValue()
                check(lib.KXPEEKVARIABLE(handle, index, name, 255, ctypes.byref(record)))
                result[decode(name.value)] = _take(record)
        return result

    def close(self):
        """Releases the formula's handle; closing twice does nothing."""
        with LOCK:
            if self._handle >= 0:
                library().KXFREEEXPRESSION(self._handle)
                self._handle = -1

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:  # interpreter shutdown: the library may be gone already
            pass

    def __repr__(self):
        return f"kexla.Formula({self.text!r})"


def evaluate(text, **variables):
    """Evaluates a formula once: kexla.evaluate("SUM(1, 2, 3)") is 6.0. Variables, when
    given, are declared for this one evaluation."""
    with Formula(text, variables) as formula:
        return formula.evaluate()


def evaluate_text(text):
    """A formula's value in the library's text form: evaluate_text("7 / 2") is "3.5"."""
    with Formula(text) as formula:
        return formula.evaluate_text()

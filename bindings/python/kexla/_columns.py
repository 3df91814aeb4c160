"""Columns at a time: a formula over NumPy arrays, sequences or pandas Series in one call.

NumPy is needed here (pandas for frames and Series); both are imported only when these
functions run, so the rest of the binding works without them.
"""

import ctypes
import re
from collections import OrderedDict

from . import _host
from ._errors import KexlaError, check, error_message
from ._library import LOCK, library
from ._values import ENCODING, TExprValue, encode, to_python

INTEGER, BOOLEAN, CHAR, FLOAT, STRING, DATE, ANY = 0, 1, 2, 3, 4, 9, 11

# Day number of 1 January 1970 (1 January 0001 is day 1).
_EPOCH_DAY = 719163
_MS_PER_DAY = 86400000
_TEXT_ROWS = 65536  # texts are fetched this many rows at a time (256 bytes each)
_PLAIN_NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")

_c_int16, _c_int32, _c_uint8, _c_uint16 = (ctypes.c_int16, ctypes.c_int32, ctypes.c_uint8,
                                           ctypes.c_uint16)
_PROTOTYPES = {
    "KXBINDCOLUMN": (_c_int16, [_c_int32, ctypes.c_char_p, _c_uint8, ctypes.c_void_p, _c_int32]),
    "KXCLEARCOLUMNS": (_c_int16, [_c_int32]),
    "KXEVALUATECOLUMNS": (_c_int32, [_c_int32, _c_int32, _c_int32, _c_uint8, ctypes.c_void_p,
                                     _c_int32, ctypes.c_void_p]),
    "KXEVALUATETEXTS": (_c_int32, [_c_int32, _c_int32, _c_int32, ctypes.c_void_p, _c_uint16,
                                   _c_int32, ctypes.c_void_p]),
    "KXEVALUATERECORDS": (_c_int32, [_c_int32, _c_int32, _c_int32, ctypes.c_void_p,
                                     ctypes.c_void_p]),
}
_prepared = None


def _lib():
    """The library with the column functions' prototypes set."""
    global _prepared
    lib = library()
    if _prepared is not lib:
        for name, (result, arguments) in _PROTOTYPES.items():
            function = getattr(lib, name, None)
            if function is None:
                raise KexlaError(13, message=f"the library has no {name}: it predates "
                                 "column evaluation (rebuild it)")
            function.restype, function.argtypes = result, arguments
        _prepared = lib
    return lib


def _numpy():
    try:
        import numpy
    except ImportError:
        raise ImportError("kexla.evaluate_columns needs NumPy (Debian: python3-numpy)") from None
    return numpy


# ---- Host columns ----

class _Column:
    """One input as the library reads it: a type code, an array and its stride; keeps
    alive whatever the pointers point into."""

    def __init__(self, kind, array, keep=None):
        self.kind, self.array, self.keep = kind, array, keep

    @property
    def address(self):
        return self.array.ctypes.data

    @property
    def stride(self):
        return self.array.strides[0] if self.array.ndim == 1 else 0


def _strings(np, values):
    """A column of NUL-terminated texts: one buffer and an array of pointers into it
    (null for None and NaN, a missing value)."""
    encoded = []
    for value in values:
        if value is None or (isinstance(value, float) and value != value):
            encoded.append(None)
        elif isinstance(value, str):
            encoded.append(encode(value))
        elif isinstance(value, bytes):
            encoded.append(value)
        else:
            raise TypeError(f"a text column holds a {type(value).__name__}")
    lengths = np.fromiter((0 if e is None else len(e) + 1 for e in encoded), dtype=np.int64,
                          count=len(encoded))
    buffer = ctypes.create_string_buffer(b"\0".join(e or b"" for e in encoded) + b"\0")
    # Each text starts where the ones before it (and their NULs) end.
    offsets = np.zeros(len(encoded), dtype=np.int64)
    if len(encoded):
        sizes = np.fromiter((0 if e is None else len(e) for e in encoded), dtype=np.int64,
                            count=len(encoded)) + 1
        offsets[1:] = np.cumsum(sizes)[:-1]
    pointers = (offsets + ctypes.addressof(buffer)).astype(np.uint64)
    pointers[lengths == 0] = 0
    return _Column(STRING, pointers, keep=buffer)


def _dates(np, array):
    ms = array.astype("datetime64[ms]")
    days = ms.astype(np.int64) / _MS_PER_DAY + _EPOCH_DAY
    days[np.isnat(ms)] = np.nan
    return _Column(DATE, days)


def _object_column(np, array):
    """An object array by what it holds: texts, truth values, numbers or dates."""
    import datetime
    present = [v for v in array if v is not None and not (isinstance(v, float) and v != v)]
    if not present or all(isinstance(v, (str, bytes)) for v in present):
        return _strings(np, array)
    if all(isinstance(v, (bool, np.bool_)) for v in present) and len(present) == len(array):
        return _Column(BOOLEAN, np.asarray(array, dtype=np.bool_).view(np.uint8))
    if all(isinstance(v, (datetime.date, np.datetime64)) for v in present):
        return _dates(np, np.array([np.datetime64("NaT") if v is None else v for v in array],
                                   dtype="datetime64[ms]"))
    if all(isinstance(v, (int, float, np.number)) and not isinstance(v, (bool, np.bool_))
           for v in present):
        if len(present) != len(array):  # None among numbers: NaN, so Float
            return _Column(FLOAT, np.array([np.nan if v is None else v for v in array],
                                           dtype=np.float64))
        return _column(np, np.array(list(array)))
    raise TypeError("a column must hold texts, numbers, truth values or dates")


def _column(np, values):
    """The library's form of one input column."""
    if hasattr(values, "to_numpy"):  # a pandas Series, possibly of an extension type
        series = values
        if getattr(series.dtype, "na_value", None) is not None and series.hasnans:
            kind = series.dtype.kind
            values = series.to_numpy(dtype=object if kind not in "iuf" else np.float64,
                                     na_value=None if kind not in "iuf" else np.nan)
        else:
            values = series.to_numpy()
    array = np.asarray(values)
    if array.ndim != 1:
        raise ValueError("a column must be one-dimensional")
    kind = array.dtype.kind
    if kind == "b":
        return _Column(BOOLEAN, array.view(np.uint8))
    if kind in "iu":
        if array.dtype.itemsize <= 2 or array.dtype == np.int32 or (
                len(array) and array.min() >= -2**31 and array.max() < 2**31) or not len(array):
            return _Column(INTEGER, array.astype(np.int32, copy=False))
        return _Column(FLOAT, array.astype(np.float64))  # as a Formula stores such ints
    if kind == "f":
        return _Column(FLOAT, array.astype(np.float64, copy=False))
    if kind == "M":
        return _dates(np, array)
    if kind in "US":
        return _strings(np, array.tolist())
    if kind == "O":
        return _object_column(np, array)
    raise TypeError(f"a column of {array.dtype} has no Kexla form")


# ---- Compiled formulas, kept per process ----

class _Compiled:
    def __init__(self, formula, signature):
        lib = _lib()
        self.handle = lib.KXINITEXPRESSION(0)
        if self.handle < 0:
            raise KexlaError(50, formula=formula)
        try:
            for name, kind in signature:
                check(lib.KXADDVARIABLE(self.handle, encode(name), kind), formula)
            check(lib.KXSETEXPRESSION(self.handle, encode(formula)), formula, self.handle)
            self.result_type = lib.KXGETRETURNTYPE(self.handle)
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.handle >= 0:
            library().KXFREEEXPRESSION(self.handle)
            self.handle = -1


# With cached=True a process (a Dask worker, say) compiles a formula once per set of
# column types.
_COMPILED = OrderedDict()
_COMPILED_MAX = 32


def _compiled(formula, signature):
    key = (formula, signature)
    compiled = _COMPILED.get(key)
    if compiled is None:
        compiled = _Compiled(formula, signature)
        _COMPILED[key] = compiled
        while len(_COMPILED) > _COMPILED_MAX:
            _COMPILED.popitem(last=False)[1].close()
    else:
        _COMPILED.move_to_end(key)
    return compiled


# ---- Evaluation ----

def _run(np, formula, columns, rows, cached):
    """(result type, results, statuses, failed) of formula over rows of the named columns,
    failed the number of failing rows; cached reuses the process's compilation of the
    formula for these column types."""
    if {len(c.array) for c in columns.values()} - {rows}:
        raise ValueError("the columns differ in length")
    if rows >= 2**31:
        raise ValueError("more rows than one call evaluates (2**31 - 1)")
    signature = tuple((name, column.kind) for name, column in columns.items())
    statuses = np.empty(rows, dtype=np.int16)  # the library writes every row's
    with LOCK:
        lib = _lib()
        compiled = _compiled(formula, signature) if cached else _Compiled(formula, signature)
        handle = compiled.handle
        try:
            for name, column in columns.items():
                check(lib.KXBINDCOLUMN(handle, encode(name), column.kind, column.address,
                                       column.stride), formula)
            kind = compiled.result_type
            status_address = statuses.ctypes.data
            _host.begin_evaluation()
            if kind in (INTEGER, FLOAT, DATE, BOOLEAN):
                dtype = {INTEGER: np.int32, BOOLEAN: np.uint8}.get(kind, np.float64)
                results = np.empty(rows, dtype=dtype)
                failed = lib.KXEVALUATECOLUMNS(handle, 0, rows, kind, results.ctypes.data, 0,
                                               status_address)
            elif kind in (STRING, CHAR):
                results, failed = _texts(np, lib, handle, rows, statuses)
            else:
                results, failed = _records(np, lib, handle, rows, statuses)
            if failed < 0:
                check(-failed, formula)
            if failed > 0:
                first = int(np.flatnonzero(statuses != 1)[0])
                _host.raise_pending(int(statuses[first]), formula)
        finally:
            lib.KXCLEARCOLUMNS(handle)
            if not cached:
                compiled.close()
    return kind, results, statuses, failed


def _texts(np, lib, handle, rows, statuses):
    results = np.empty(rows, dtype=object)
    failed = 0
    buffer = np.empty(min(rows, _TEXT_ROWS) * 256, dtype=np.uint8)
    for first in range(0, rows, _TEXT_ROWS):
        count = min(_TEXT_ROWS, rows - first)
        outcome = lib.KXEVALUATETEXTS(handle, first, count, buffer.ctypes.data, 255, 256,
                                      statuses[first:].ctypes.data)
        if outcome < 0:
            return results, outcome
        failed += outcome
        texts = buffer[:count * 256].view("S256")  # each row's text ends at its first NUL
        results[first:first + count] = [t.split(b"\0", 1)[0].decode(ENCODING) for t in texts]
    return results, failed


def _records(np, lib, handle, rows, statuses):
    records = (TExprValue * rows)()
    failed = lib.KXEVALUATERECORDS(handle, 0, rows, records, statuses.ctypes.data)
    results = np.empty(rows, dtype=object)
    try:
        for i in range(rows if failed >= 0 else 0):
            results[i] = to_python(records[i]) if statuses[i] == 1 else None
    finally:
        for i in range(rows if failed >= 0 else 0):
            lib.KXFREEVALUE(ctypes.byref(records[i]))
    return results, failed


def _as_numpy(np, kind, results):
    """NumPy values of the library's results."""
    if kind == BOOLEAN:
        # The payload bytes: the library's own truth values are 0 and 1, which NumPy's bool
        # shares; a host function may hand back another non-zero byte.
        return results.view(np.bool_) if not results.size or results.max() <= 1 else results != 0
    if kind == DATE:
        ms = np.round((results - _EPOCH_DAY) * _MS_PER_DAY)
        bad = ~np.isfinite(ms) | (np.abs(ms) >= 2**62)
        out = np.where(bad, 0, ms).astype(np.int64).view("datetime64[ms]")
        out[bad] = np.datetime64("NaT")
        return out
    return results


def _raise_first(np, formula, statuses):
    first = int(np.flatnonzero(statuses != 1)[0])
    status = int(statuses[first])
    error = KexlaError(status, message=f"{error_message(status)} (row {first})", formula=formula)
    error.row = first
    raise error


def _evaluate(np, formula, columns, errors, rows, index=None, frame=False, cached=False):
    if errors not in ("raise", "mask"):
        raise ValueError('errors must be "raise" or "mask"')
    kind, results, statuses, count = _run(np, formula, columns, rows, cached)
    values = _as_numpy(np, kind, results)
    # Comparing a million statuses costs as much as the evaluation: only when some failed.
    failed = statuses != 1 if count else None
    if errors == "raise" and count:
        _raise_first(np, formula, statuses)
    if not frame:
        if errors == "mask":
            return np.ma.masked_array(values, mask=failed if count else np.ma.nomask)
        return values
    import pandas
    series = pandas.Series(values, index=index)
    if errors == "mask":
        # Types that can hold a missing value, whether or not a row failed this time, so
        # that every part of a larger frame gets the same.
        nullable = {INTEGER: "Int32", BOOLEAN: "boolean"}.get(kind)
        if nullable:
            series = series.astype(nullable)
        if count:
            series[failed] = None
    return series


def evaluate_columns(formula, columns, errors="raise"):
    """The formula over columns of equal length, one result per row.

    columns maps variable names to NumPy arrays, sequences or pandas Series (or is a
    pandas DataFrame): ints (in the 32-bit range: Integer, else Float), floats, bools,
    datetime64 or datetime values (Date), texts (String; None is a missing value). The
    result is a NumPy array of the formula's type: int32, float64, bool, datetime64[ms]
    for dates, object (str) for texts.

    errors="raise" raises KexlaError naming the first failing row (its row attribute)
    and its status; errors="mask" returns a masked array with the failing rows masked, or
    a pandas Series with missing values there when columns is a DataFrame.
    """
    np = _numpy()
    index = None
    frame = hasattr(columns, "columns") and hasattr(columns, "index")
    if frame:
        index = columns.index
        columns = {name: columns[name] for name in columns.columns}
    prepared = OrderedDict((str(name), _column(np, values)) for name, values in columns.items())
    if not prepared:
        raise ValueError("no columns: the number of rows is unknown")
    rows = len(next(iter(prepared.values())).array)
    return _evaluate(np, formula, prepared, errors, rows, index=index, frame=frame)


def variable_name(header):
    """The name a formula uses for a frame's column: the header itself when it is a plain
    name, else the header in brackets ("[Unit Price]")."""
    header = str(header)
    return header if _PLAIN_NAME.match(header) else f"[{header}]"


def _referenced(formula, name):
    if name.startswith("["):
        return name.lower() in formula.lower()
    return re.search(rf"(?<![A-Za-z0-9_]){re.escape(name)}(?![A-Za-z0-9_])", formula,
                     re.IGNORECASE) is not None


def evaluate_frame(df, formula, errors="raise", cached=False):
    """The formula over a pandas DataFrame's rows: a Series aligned with df.index.

    Each column the formula names is a variable: a plain header by its name, any other as
    the header in brackets ("[Unit Price] * QTY"). errors as for evaluate_columns; with
    "mask" the failing rows are missing values. cached=True keeps the compiled formula for
    later calls in this process (for the same column types), as kexla.dask does: such a
    formula keeps the constants and functions as they were when it was compiled.
    """
    np = _numpy()
    prepared = OrderedDict()
    for header in df.columns:
        name = variable_name(header)
        if _referenced(formula, name):
            prepared[name] = _column(np, df[header])
    return _evaluate(np, formula, prepared, errors, len(df), index=df.index, frame=True,
                     cached=cached)

"""Kexla, the embeddable formula engine, from Python (ctypes, no compiled extension).

    >>> import kexla
    >>> kexla.evaluate("SUM(1, 2, 3)")
    6.0
    >>> f = kexla.Formula("TAXRATE * 100", TAXRATE=0.05)
    >>> f.evaluate()
    5.0

Values map to Python as: Integer -> int, Float -> float, Boolean -> bool, String and Char ->
str, Date -> datetime.datetime (a time of day alone -> datetime.time). Failures raise
KexlaError with the status, the library's message and, for compile errors, the 1-based
position in the formula.

The library is single-threaded; this module serialises every call into it with one
process-wide lock, so it may be used from several Python threads (calls then run one at a
time). The library is found through KEXLA_LIBRARY (a path to libkxeval.so), then beside
this package, then in the source tree's build directory.
"""

from ._errors import KexlaError, error_message
from ._formula import Formula, evaluate, evaluate_text
from ._host import (FunctionInfo, add_constant, constant, functions, register_function,
                    remove_constant, unregister_function)
from ._library import LibraryNotFoundError, library_path
from ._references import CycleError, Reference, evaluation_order, references
from ._values import TYPE_NAMES
# Columns at a time (NumPy and pandas are imported only when these run).
from ._columns import evaluate_columns, evaluate_frame

__version__ = "0.1.0"  # KXEVAL_VERSION_STRING of include/kxeval.h; a test keeps them equal

__all__ = ["Formula", "FunctionInfo", "KexlaError", "LibraryNotFoundError", "TYPE_NAMES",
           "add_constant", "constant", "error_message", "evaluate", "evaluate_text",
           "functions", "library_path", "register_function", "remove_constant",
           "unregister_function"]
__all__ += ["CycleError", "Reference", "evaluation_order", "references"]
__all__ += ["evaluate_columns", "evaluate_frame"]


def __getattr__(name):
    # kexla.dask is imported on first use, so that Dask stays optional.
    if name == "dask":
        import importlib
        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")

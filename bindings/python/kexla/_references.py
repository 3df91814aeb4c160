"""What formulas refer to: the names each uses, and an order to evaluate a set of them in."""

import ctypes
from collections import namedtuple

from ._errors import KexlaError, check
from ._library import LOCK, library
from ._values import NOVALUE, TYPE_NAMES, decode, encode

NO_HANDLE = -1

# The library's kind codes by the names Reference.kind gives them.
KIND_NAMES = {1: "own", 2: "host", 3: "bracketed", 4: "constant", 5: "function",
              6: "host function", 7: "unknown"}
_ASSIGNED = 1

Reference = namedtuple("Reference", "name kind type assigned position")
Reference.__doc__ = """One name a formula uses. name: upper case (variables and unknown
names cut to 32 characters, as they are looked up; a bracketed name keeps its brackets and
case); kind: one of KIND_NAMES' values; type: the type's name (a function's result type),
or None where it is not known; assigned: whether the formula assigns it (NAME := ...);
position: 1-based index of its first use."""


class _Record(ctypes.Structure):
    _fields_ = [("Name", ctypes.c_char * 256), ("Kind", ctypes.c_uint8),
                ("Type", ctypes.c_uint8), ("Flags", ctypes.c_uint8),
                ("Reserved", ctypes.c_uint8), ("Position", ctypes.c_int16)]


assert ctypes.sizeof(_Record) == 262, "KXReference is a fixed layout"

_RECORDS = ctypes.POINTER(_Record)
_prototyped = False


def _lib():
    """The library with the two functions' prototypes set (a library that lacks them still
    serves everything else)."""
    global _prototyped
    lib = library()
    if not _prototyped:
        int16_p = ctypes.POINTER(ctypes.c_int16)
        lib.KXGETREFERENCES.restype = ctypes.c_int16
        lib.KXGETREFERENCES.argtypes = [ctypes.c_int32, _RECORDS, ctypes.c_int16, int16_p]
        lib.KXGETTEXTREFERENCES.restype = ctypes.c_int16
        lib.KXGETTEXTREFERENCES.argtypes = [ctypes.c_int32, ctypes.c_char_p, _RECORDS,
                                            ctypes.c_int16, int16_p, int16_p]
        _prototyped = True
    return lib


def _convert(record):
    return Reference(decode(record.Name), KIND_NAMES.get(record.Kind, str(record.Kind)),
                     None if record.Type == NOVALUE else TYPE_NAMES.get(record.Type),
                     bool(record.Flags & _ASSIGNED), record.Position)


def _collect(call):
    """Calls call(records, room, count) until the records hold every name."""
    room = 32
    while True:
        records = (_Record * room)()
        count = ctypes.c_int16(0)
        status = call(records, room, count)
        if status != 1 or count.value <= room:
            return status, [_convert(records[i]) for i in range(min(count.value, room))]
        room = count.value


def references(text):
    """The names text uses, in the order of their first use, as Reference tuples:

        >>> kexla.references("TOTAL := PRICE * 2")
        [Reference(name='TOTAL', kind='unknown', type=None, assigned=True, position=1),
         Reference(name='PRICE', kind='unknown', type=None, assigned=False, position=10)]

    Only the library's names (functions, constants) are known; every other name is
    'unknown', or 'bracketed'. A text that does not parse raises KexlaError with the status
    and position compiling gives."""
    position = ctypes.c_int16(-1)
    with LOCK:
        lib = _lib()
        status, found = _collect(lambda records, room, count: lib.KXGETTEXTREFERENCES(
            NO_HANDLE, encode(text), records, room, ctypes.byref(count),
            ctypes.byref(position)))
    if status != 1:
        raise KexlaError(status, position=position.value, formula=text)
    return found


def formula_references(handle, text):
    """The names of the formula compiled on handle (see Formula.references)."""
    with LOCK:
        lib = _lib()
        status, found = _collect(lambda records, room, count: lib.KXGETREFERENCES(
            handle, records, room, ctypes.byref(count)))
        check(status, text, handle)
    return found


class CycleError(ValueError):
    """Formulas that depend on each other in a circle; cycle lists the names around it,
    the first repeated at the end."""

    def __init__(self, cycle):
        self.cycle = list(cycle)
        super().__init__("the formulas depend on each other in a cycle: " +
                         " -> ".join(self.cycle))


def _key(name):
    """A name as variables are looked up: letter case aside, on its first 32 characters
    (a bracketed name with its brackets)."""
    return name.upper()[:32]


def evaluation_order(formulas):
    """An order of the names of formulas (a mapping of name to formula text) in which each
    formula comes after the formulas whose names it uses:

        >>> kexla.evaluation_order({"TOTAL": "NET + TAX", "TAX": "NET * 0.2", "NET": "100"})
        ['NET', 'TAX', 'TOTAL']

    Names no formula defines are inputs and are left out of the order. A formula that
    assigns its own name (TOTAL := ...) does not depend on itself for that. Formulas that
    depend on each other in a circle raise CycleError naming the cycle; a formula that does
    not parse raises KexlaError. Where the order is free, the mapping's order is kept."""
    names = {}
    for name in formulas:
        names.setdefault(_key(name), name)
    uses = {}
    for name, text in formulas.items():
        own = _key(name)
        uses[name] = [names[_key(ref.name)] for ref in references(text)
                      if _key(ref.name) in names and not (ref.assigned and _key(ref.name) == own)]

    order, done, path = [], set(), []
    on_path = set()

    def visit(name):
        # Iterative depth-first walk: a long chain of formulas must not exhaust the stack.
        stack = [(name, iter(uses[name]))]
        path.append(name)
        on_path.add(name)
        while stack:
            current, pending = stack[-1]
            following = next(pending, None)
            if following is None:
                stack.pop()
                path.pop()
                on_path.discard(current)
                done.add(current)
                order.append(current)
            elif following in on_path:
                raise CycleError(path[path.index(following):] + [following])
            elif following not in done:
                stack.append((following, iter(uses[following])))
                path.append(following)
                on_path.add(following)

    for name in formulas:
        if name not in done:
            visit(name)
    return order

"""The ten-byte value record and its conversions to and from Python values."""

import ctypes
import datetime

INTEGER, BOOLEAN, CHAR, FLOAT, STRING, POINTER, PCHAR, OBJECT, CLASS, DATE, BOOL, ANY = range(12)
NOVALUE = 14
OWNS_PAYLOAD = 1

TYPE_NAMES = {INTEGER: "Integer", BOOLEAN: "Boolean", CHAR: "Char", FLOAT: "Float",
              STRING: "String", POINTER: "Pointer", PCHAR: "PChar", OBJECT: "Object",
              CLASS: "Class", DATE: "Date", BOOL: "BOOL", ANY: "ANY", NOVALUE: "NoValue"}
_LETTERS = "IBCFSPZOKDLA"

# The library's strings are 8-bit, one byte per character; Latin-1 maps every byte to one
# character and back.
ENCODING = "latin-1"


class _Payload(ctypes.Union):
    _pack_ = 1
    _fields_ = [("Integer", ctypes.c_int32), ("Boolean", ctypes.c_uint8),
                ("Char", ctypes.c_uint8), ("Float", ctypes.c_double),
                ("String", ctypes.c_void_p), ("Pointer", ctypes.c_void_p),
                ("PChar", ctypes.c_void_p), ("BOOL", ctypes.c_uint16),
                ("Raw", ctypes.c_uint8 * 8)]


class TExprValue(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("Flags", ctypes.c_uint8), ("Type", ctypes.c_uint8), ("Payload", _Payload)]


assert ctypes.sizeof(TExprValue) == 10, "the value record is a ten-byte wire format"


def encode(text):
    return text.encode(ENCODING)


def decode(data):
    return data.decode(ENCODING)


def type_code(kind):
    """A type code from a letter ("F"), a name ("Float") or a Python type (float)."""
    by_python = {bool: BOOLEAN, int: INTEGER, float: FLOAT, str: STRING,
                 datetime.datetime: DATE, datetime.date: DATE, datetime.time: DATE}
    if isinstance(kind, type) and kind in by_python:
        return by_python[kind]
    if isinstance(kind, str):
        if len(kind) == 1 and kind.upper() in _LETTERS:
            return _LETTERS.index(kind.upper())
        for code, name in TYPE_NAMES.items():
            if name.lower() == kind.lower() and code != NOVALUE:
                return code
    raise ValueError(f"not a Kexla type: {kind!r}")


def type_of(value):
    """The type code a Python value is stored as."""
    if isinstance(value, bool):
        return BOOLEAN
    if isinstance(value, int):
        return INTEGER if -2**31 <= value < 2**31 else FLOAT
    if isinstance(value, float):
        return FLOAT
    if isinstance(value, str):
        return STRING
    if isinstance(value, (datetime.date, datetime.time)):
        return DATE
    raise TypeError(f"no Kexla type for a {type(value).__name__}")


# Day numbers count from 1 January 0001 as day 1, as date.toordinal does. A double holds
# today's day numbers to about 10 microseconds, so times are read to the millisecond, as
# the library itself takes dates apart.
_MILLISECONDS_PER_DAY = 86_400_000


def _fraction(time):
    return (time.hour * 3600 + time.minute * 60 + time.second + time.microsecond / 1e6) / 86400


def to_day_number(value):
    if isinstance(value, datetime.datetime):
        return value.toordinal() + _fraction(value)
    if isinstance(value, datetime.date):
        return float(value.toordinal())
    if isinstance(value, datetime.time):
        return _fraction(value)
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return float(value)
    raise TypeError(f"not a date: {value!r}")


def from_day_number(number):
    """datetime.datetime for a day number from 1 on, datetime.time for a time of day alone
    (0 <= number < 1), and the number itself where neither can hold it."""
    try:
        day = int(number // 1)
        since_midnight = datetime.timedelta(
            milliseconds=round((number - day) * _MILLISECONDS_PER_DAY))
        if day == 0:
            if since_midnight >= datetime.timedelta(days=1):
                return datetime.datetime.fromordinal(1)
            return (datetime.datetime.min + since_midnight).time()
        return datetime.datetime.fromordinal(day) + since_midnight
    except (ValueError, OverflowError):
        return number


def _pas_string(address):
    if not address:
        return ""
    length = ctypes.c_uint8.from_address(address).value
    return decode(ctypes.string_at(address + 1, length))


def to_python(record):
    """The Python value of a record (which stays the caller's)."""
    kind, payload = record.Type, record.Payload
    if kind == INTEGER:
        return payload.Integer
    if kind == BOOLEAN:
        return payload.Boolean != 0
    if kind == CHAR:
        return chr(payload.Char)
    if kind == FLOAT:
        return payload.Float
    if kind == STRING:
        return _pas_string(payload.String)
    if kind == PCHAR:
        return decode(ctypes.string_at(payload.PChar)) if payload.PChar else ""
    if kind == DATE:
        return from_day_number(payload.Float)
    if kind == BOOL:
        return payload.BOOL != 0
    if kind in (POINTER, OBJECT, CLASS):
        return payload.Pointer
    return None


def fill(record, kind, value, make_string):
    """Makes record a value of type kind from a Python value. make_string turns bytes into
    a library string, which the record then owns."""
    if kind == ANY:
        kind = type_of(value)
    record.Flags = OWNS_PAYLOAD
    record.Type = kind
    ctypes.memset(ctypes.addressof(record.Payload), 0, 8)
    if kind == INTEGER:
        number = int(value)
        if not -2**31 <= number < 2**31:
            raise OverflowError(f"{number} does not fit a 32-bit Integer")
        record.Payload.Integer = number
    elif kind == FLOAT:
        record.Payload.Float = float(value)
    elif kind == BOOLEAN:
        record.Payload.Boolean = 1 if value else 0
    elif kind == BOOL:
        record.Payload.BOOL = 1 if value else 0
    elif kind == CHAR:
        data = encode(str(value))
        record.Payload.Char = data[0] if data else 0
    elif kind == STRING:
        if not isinstance(value, str):
            raise TypeError(f"a String result needs a str, not {type(value).__name__}")
        record.Payload.String = make_string(encode(value))
    elif kind == DATE:
        record.Payload.Float = to_day_number(value)
    else:
        raise TypeError(f"cannot make a {TYPE_NAMES.get(kind, kind)} value from Python")

/* values.c: PostgreSQL values as Kexla values, and Kexla dates as timestamps. */
#include "kexla_pg.h"

#include <math.h>

#include "catalog/pg_type.h"
#include "datatype/timestamp.h"
#include "mb/pg_wchar.h"
#include "utils/builtins.h"
#include "utils/date.h"
#include "utils/fmgrprotos.h"
#include "utils/numeric.h"
#include "utils/timestamp.h"

/* Day numbers count from 31 December of year 0; PostgreSQL counts from 1 January 2000. */
#define DAY_OF_2000 730120
/* CheckDay accepts values up to but not including LAST_DAY + 1, so a time of day on the last date
   still passes: 3652059.75 is 18:00 on 31 December 9999. */
#define LAST_DAY 3652059 /* 31 December 9999, the last date formulas know */

/* The enum flag is tested first because an enum's own type matches none of the listed types and
   would end as LETTER_NONE. A type added here also needs a case in LoadColumn, whose default reads
   the value as a date or time. */
char ColumnLetter(Oid BaseType, bool IsEnum) {
  if (IsEnum) return LETTER_STRING;
  switch (BaseType) {
    case INT2OID:
    case INT4OID:
    case INT8OID: return LETTER_INTEGER;
    case FLOAT4OID:
    case FLOAT8OID:
    case NUMERICOID: return LETTER_FLOAT;
    case BOOLOID: return LETTER_BOOLEAN;
    case TEXTOID:
    case VARCHAROID:
    case BPCHAROID:
    case NAMEOID:
    case CHAROID: return LETTER_STRING;
    case DATEOID:
    case TIMESTAMPOID:
    case TIMESTAMPTZOID:
    case TIMEOID: return LETTER_DATE;
    default: return LETTER_NONE;
  }
}

/* A bigint within 32 bits is an Integer; beyond, a Float, so no value is refused. */
char ValueLetter(const TColumn *Column, Datum Value) {
  /* The letter of a bigint column can change from row to row: 2147483647 gives Integer, 2147483648
     gives Float. */
  if (Column->BaseType == INT8OID) {
    const int64 n = DatumGetInt64(Value);
    return n >= PG_INT32_MIN && n <= PG_INT32_MAX ? LETTER_INTEGER : LETTER_FLOAT;
  }
  return Column->Letter;
}

/* A JSON number is an Integer when it is written without a fraction and fits 32 bits, as
 * a number literal in a formula is. */
char JsonLetter(const JsonbValue *Value) {
  switch (Value->type) {
    case jbvNull: return LETTER_JSON_NULL;
    case jbvString: return LETTER_STRING;
    case jbvBool: return LETTER_BOOLEAN;
    case jbvNumeric: {
      /* The scale counts written decimals, so 1.0 is a Float although it is whole. The 32-bit test
         reports through the flag instead of raising an error, which lets 2147483648 become a
         Float. */
      bool overflow = false;
      if (DatumGetInt32(DirectFunctionCall1(numeric_scale, NumericGetDatum(Value->val.numeric))) !=
          0)
        return LETTER_FLOAT;
      (void)numeric_int4_opt_error(Value->val.numeric, &overflow);
      return overflow ? LETTER_FLOAT : LETTER_INTEGER;
    }
    default: return LETTER_NONE;
  }
}

/* A JSON null, an unreadable type and a dropped column share KX_NOVALUE, so a caller that must
   tell them apart has to look at the letter. */
uint8 LetterType(char Letter) {
  switch (Letter) {
    case LETTER_INTEGER: return KX_INTEGER;
    case LETTER_FLOAT: return KX_FLOAT;
    case LETTER_BOOLEAN: return KX_BOOLEAN;
    case LETTER_STRING: return KX_STRING;
    case LETTER_DATE: return KX_DATE;
    default: return KX_NOVALUE;
  }
}

/* The condition is written as a negated range because NaN fails both comparisons and is thus
   refused. DateToDay relies on this and passes NAN for infinite dates. */
static void CheckDay(double Day) {
  if (!(Day >= 1 && Day < LAST_DAY + 1))
    ereport(ERROR, (errcode(ERRCODE_DATETIME_VALUE_OUT_OF_RANGE),
                    errmsg("kexla: date out of range for a formula"),
                    errdetail("Formulas take dates from 1 January 0001 to 31 December 9999.")));
}

/* The whole part of the result is the day number and the fraction is the time of day. A plain time
   has no day, so it skips CheckDay: 18:00 gives 0.75. */
double DateToDay(Oid Type, Datum Value) {
  switch (Type) {
    case DATEOID: {
      const DateADT date = DatumGetDateADT(Value);
      double day;
      if (DATE_NOT_FINITE(date)) CheckDay(NAN);
      day = (double)date + DAY_OF_2000;
      CheckDay(day);
      return day;
    }
    case TIMEOID: return (double)DatumGetTimeADT(Value) / (double)USECS_PER_DAY;
    case TIMESTAMPTZOID:
      /* Infinity is tested before the conversion, while the special value is still recognisable.
         CheckDay(NAN) raises the error, so control does not come back here. */
      if (TIMESTAMP_NOT_FINITE(DatumGetTimestampTz(Value))) CheckDay(NAN);
      Value = DirectFunctionCall1(timestamptz_timestamp, Value); /* the session's time zone */
      /* fall through */
    default: {
      const Timestamp stamp = DatumGetTimestamp(Value);
      int64 days, rest;
      double day;
      if (TIMESTAMP_NOT_FINITE(stamp)) CheckDay(NAN);
      days = stamp / USECS_PER_DAY;
      rest = stamp % USECS_PER_DAY;
      /* C division truncates toward zero, so a moment before 2000 leaves a negative rest. 31
         December 1999 23:00 is minus one hour: days 0 and rest -1 hour become days -1 and rest 23
         hours, which gives day 730119 plus 23/24. */
      if (rest < 0) {
        days -= 1;
        rest += USECS_PER_DAY;
      }
      day = (double)(days + DAY_OF_2000);
      CheckDay(day);
      return day + (double)rest / (double)USECS_PER_DAY;
    }
  }
}

Datum DayToTimestamp(double Day) {
  double whole;
  int64 micro;
  Timestamp stamp;
  /* The limit of 100 million days comes before any integer arithmetic: that many days in
     microseconds still fit an int64, so neither the cast nor the multiplication below can
     overflow. IS_VALID_TIMESTAMP then applies PostgreSQL's narrower range. */
  if (!isfinite(Day) || fabs(Day) > 1e8) {
    ereport(ERROR, (errcode(ERRCODE_DATETIME_VALUE_OUT_OF_RANGE),
                    errmsg("kexla: the formula's date is out of range for a timestamp")));
  }
  /* A day number carries about ten microseconds of precision near today's dates, so the
   * time of day is rounded to the millisecond rather than showing that noise. */
  whole = floor(Day);
  /* A fraction of 0.75 becomes 64,800,000 milliseconds, then 64,800,000,000 microseconds. A
     fraction that rounds up to a full day simply carries into midnight of the next day, because
     the parts are added. Taking the floor first keeps the fraction non-negative for negative day
     numbers too. */
  micro = llround((Day - whole) * (double)(USECS_PER_DAY / 1000)) * 1000;
  stamp = ((int64)whole - DAY_OF_2000) * USECS_PER_DAY + micro;
  if (!IS_VALID_TIMESTAMP(stamp))
    ereport(ERROR, (errcode(ERRCODE_DATETIME_VALUE_OUT_OF_RANGE),
                    errmsg("kexla: the formula's date is out of range for a timestamp")));
  return TimestampGetDatum(stamp);
}

/* A String value borrows Var->Text; text longer than a formula's 255 characters is cut
 * at a character boundary, so a cut never leaves half a character. */
static void SetString(TFormulaVar *Var, const char *Text, int Length) {
  /* The limit counts bytes, since the length must fit the single prefix byte. In UTF-8, 128
     two-byte characters take 256 bytes and are cut to 127 characters, 254 bytes. */
  if (Length > KX_STRING_MAX) Length = pg_mbcliplen(Text, Length, KX_STRING_MAX);
  Var->Text[0] = (unsigned char)Length;
  memcpy(Var->Text + 1, Text, Length);
  memset(&Var->Value, 0, sizeof Var->Value);
  Var->Value.Type = KX_STRING;
  /* The value points into Var itself, so Var must stay in place and keep its Text unchanged for as
     long as the value is in use. */
  Var->Value.Payload.String = Var->Text; /* Flags 0: borrowed, the library copies it */
}

/* Float and Date share the double payload and differ only in Type. */
static void SetNumber(TFormulaVar *Var, uint8 Type, double Number) {
  memset(&Var->Value, 0, sizeof Var->Value);
  Var->Value.Type = Type;
  Var->Value.Payload.Float = Number;
}

static void SetInteger(TFormulaVar *Var, int32 Number) {
  memset(&Var->Value, 0, sizeof Var->Value);
  Var->Value.Type = KX_INTEGER;
  Var->Value.Payload.Integer = Number;
}

static void SetBoolean(TFormulaVar *Var, bool Truth) {
  memset(&Var->Value, 0, sizeof Var->Value);
  Var->Value.Type = KX_BOOLEAN;
  Var->Value.Payload.Boolean = Truth ? 1 : 0;
}

/* There is no null flag among the parameters, so a NULL column has to be dealt with before this
   call. For a bigint, Var->Letter must already be set. */
void LoadColumn(TFormulaVar *Var, const TColumn *Column, Datum Value) {
  if (Column->IsEnum) {
    const char *label = DatumGetCString(DirectFunctionCall1(enum_out, Value));
    SetString(Var, label, (int)strlen(label));
    return;
  }
  switch (Column->BaseType) {
    case INT2OID: SetInteger(Var, DatumGetInt16(Value)); return;
    case INT4OID: SetInteger(Var, DatumGetInt32(Value)); return;
    case INT8OID:
      /* The letter decides, not the value, so the loaded type agrees with the one recorded for the
         variable. The cast to 32 bits keeps the number only if ValueLetter gave Integer for this
         same value. As a Float, a bigint beyond 2^53 may be rounded. */
      if (Var->Letter == LETTER_INTEGER)
        SetInteger(Var, (int32)DatumGetInt64(Value));
      else
        SetNumber(Var, KX_FLOAT, (double)DatumGetInt64(Value));
      return;
    case FLOAT4OID: SetNumber(Var, KX_FLOAT, DatumGetFloat4(Value)); return;
    case FLOAT8OID: SetNumber(Var, KX_FLOAT, DatumGetFloat8(Value)); return;
    case NUMERICOID:
      SetNumber(Var, KX_FLOAT, DatumGetFloat8(DirectFunctionCall1(numeric_float8, Value)));
      return;
    case BOOLOID: SetBoolean(Var, DatumGetBool(Value)); return;
    case NAMEOID: {
      const char *name = NameStr(*DatumGetName(Value));
      SetString(Var, name, (int)strlen(name));
      return;
    }
    case CHAROID: {
      const char c = DatumGetChar(Value);
      /* The zero byte is the empty value of this one-byte type, so it loads as an empty string
         rather than as a character. */
      SetString(Var, &c, c == '\0' ? 0 : 1);
      return;
    }
    case BPCHAROID: {
      /* As bpchar turns into text: the padding blanks are not part of the value. */
      const text *t = DatumGetTextPP(Value);
      const char *chars = VARDATA_ANY(t);
      /* Trimming comes before SetString, so padding does not count toward the 255 bytes. A char(5)
         holding 'ab' loads as two characters, and an all-blank value as the empty string. */
      int length = (int)VARSIZE_ANY_EXHDR(t);
      while (length > 0 && chars[length - 1] == ' ') --length;
      SetString(Var, chars, length);
      return;
    }
    case TEXTOID:
    case VARCHAROID: {
      const text *t = DatumGetTextPP(Value);
      SetString(Var, VARDATA_ANY(t), (int)VARSIZE_ANY_EXHDR(t));
      return;
    }
    default: SetNumber(Var, KX_DATE, DateToDay(Column->BaseType, Value)); return;
  }
}

void LoadJson(TFormulaVar *Var, const JsonbValue *Value) {
  switch (Value->type) {
    case jbvString: SetString(Var, Value->val.string.val, Value->val.string.len); return;
    case jbvBool: SetBoolean(Var, Value->val.boolean); return;
    case jbvNumeric:
      /* The letter must come from JsonLetter for this same value: numeric_int4 would round a
         fraction away and raises an error for a number beyond 32 bits. */
      if (Var->Letter == LETTER_INTEGER) {
        SetInteger(Var, DatumGetInt32(DirectFunctionCall1(numeric_int4,
                                                          NumericGetDatum(Value->val.numeric))));
      } else {
        SetNumber(Var, KX_FLOAT,
                  DatumGetFloat8(
                      DirectFunctionCall1(numeric_float8, NumericGetDatum(Value->val.numeric))));
      }
      return;
    default: elog(ERROR, "kexla: JSON value of type %d has no formula type", (int)Value->type);
  }
}

/* errors.c: a failed formula becomes an SQL error with a data-exception SQLSTATE. */
#include "kexla_pg.h"

#include "mb/pg_wchar.h"

/* The detail quotes the formula; a huge one is cut so the message stays readable. */
#define FORMULA_QUOTE_MAX 1000

/* Formulas that do not compile are malformed input; failures while running get the code
 * PostgreSQL's own operators give for the same fault. */
int FailureSqlState(int16 Status, bool Compiling) {
  if (Compiling) return ERRCODE_INVALID_TEXT_REPRESENTATION;
  switch (Status) {
    case StatusDivisionByZero: return ERRCODE_DIVISION_BY_ZERO;
    case StatusValueOutOfRange:
    case StatusFloatingPointOverflow:
    case StatusIntegerOverflow: return ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE;
    case StatusInvalidDate: return ERRCODE_INVALID_DATETIME_FORMAT;
    case StatusConversionError: return ERRCODE_INVALID_TEXT_REPRESENTATION;
    case StatusDomainError:
    case StatusFloatingPointError:
    case StatusFloatingPointUnderflow:
    case StatusUndefinedFloatingPoint: return ERRCODE_INVALID_PARAMETER_VALUE;
    default: return ERRCODE_DATA_EXCEPTION;
  }
}

void ReportFailure(int16 Status, bool Compiling, const char *Formula, int Position,
                   const char *Hint) {
  char message[256];
  const int length = (int)strlen(Formula);
  const int quoted =
      length > FORMULA_QUOTE_MAX ? pg_mbcliplen(Formula, length, FORMULA_QUOTE_MAX) : length;
  const char *more = quoted < length ? "..." : "";
  KXGETERRORSTRING(Status, message, sizeof message - 1);
  if (message[0] == '\0') strlcpy(message, "Unknown error", sizeof message);
  if (Position > 0) {
    ereport(
        ERROR,
        (errcode(FailureSqlState(Status, Compiling)), errmsg("kexla error %d: %s", Status, message),
         errdetail("Formula: %.*s%s\nError at position %d.", quoted, Formula, more, Position),
         Hint != NULL ? errhint("%s", Hint) : 0));
  } else {
    ereport(ERROR, (errcode(FailureSqlState(Status, Compiling)),
                    errmsg("kexla error %d: %s", Status, message),
                    errdetail("Formula: %.*s%s", quoted, Formula, more),
                    Hint != NULL ? errhint("%s", Hint) : 0));
  }
}

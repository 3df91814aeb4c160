/* kexla_pg.h: shared types of the PostgreSQL extension that evaluates Kexla formulas. */
#ifndef KEXLA_PG_H
#define KEXLA_PG_H

#include "postgres.h"

#include "access/htup_details.h"
#include "fmgr.h"
#include "utils/jsonb.h"

#include "kxeval.h"

/* The library asks for names cut to 32 characters; bracketed ones keep their brackets. */
#define KX_NAME_SIZE 40
#define KX_STRING_MAX 255

/* The library's status codes this extension names, after their messages. */
enum {
  StatusOk = 1,
  StatusUnknownIdentifier = 5,
  StatusTypeMismatch = 10,
  StatusMissingVariable = 12,
  StatusDivisionByZero = 14,
  StatusInvalidDate = 17,
  StatusValueOutOfRange = 19,
  StatusDomainError = 20,
  StatusFloatingPointError = 21,
  StatusFloatingPointOverflow = 22,
  StatusFloatingPointUnderflow = 23,
  StatusIntegerOverflow = 24,
  StatusUndefinedFloatingPoint = 25,
  StatusDuplicateIdentifier = 30,
  StatusConversionError = 32,
  StatusInvalidType = 33
};

/* Layout letters: the Kexla type a field gives a formula, or why it gives none. */
#define LETTER_INTEGER 'I'
#define LETTER_FLOAT 'F'
#define LETTER_BOOLEAN 'B'
#define LETTER_STRING 'S'
#define LETTER_DATE 'D'
#define LETTER_JSON_NULL '0' /* a JSON null: its type is unknown */
#define LETTER_NONE '?'      /* a type formulas cannot read */
#define LETTER_DROPPED '-'   /* a dropped column: never matches a name */

/* One named value a formula may read: a column of a row or a key of a JSON object. */
typedef struct TField {
  const char *Name;
  int NameLength;
  char Letter;
  Oid PgType; /* for messages about a type without a Kexla counterpart */
} TField;

typedef enum TSourceKind { SourceNone = 'N', SourceRow = 'R', SourceJson = 'J' } TSourceKind;

/* Where the variables of one call come from. */
typedef struct TSource {
  TSourceKind Kind;
  /* a row: its deformed columns and their layout letters */
  HeapTupleHeader Tuple;
  TupleDesc Desc;
  int ColumnCount;
  Datum *Values;
  bool *Nulls;
  const struct TColumn *Columns;
  /* a JSON object */
  JsonbContainer *Object;
} TSource;

/* How a row's column is read: its base type and the letter it usually gives. */
typedef struct TColumn {
  char *Name;
  Oid BaseType;
  char Letter; /* for bigint: Integer; a value beyond 32 bits gives Float */
  bool IsEnum;
} TColumn;

/* A variable the compiled formula reads. */
typedef struct TFormulaVar {
  char Name[KX_NAME_SIZE]; /* as the library asked for it */
  int Field;               /* row: the column's index */
  char *Key;               /* JSON: the key it matched, exactly */
  int KeyLength;
  char Letter;
  bool Bracketed; /* supplied through the callbacks, not an own variable */
  void *Storage;  /* the own variable's payload, except for String */
  TExprValue Value;
  unsigned char Text[KX_STRING_MAX + 1]; /* length-prefixed String value */
} TFormulaVar;

/* One compiled formula for one layout of variables. */
typedef struct TCacheEntry {
  char *Key;
  int KeyLength;
  uint32 Hash;
  int32 Handle;    /* -1 for an entry that only says "the result is NULL" */
  bool YieldsNull; /* the formula reads a JSON null, or is blank: the result is NULL */
  int VarCount;
  TFormulaVar *Vars;
  struct TCacheEntry *Newer, *Older; /* least recently used order */
  struct TCacheEntry *Chain;         /* next in the hash bucket */
} TCacheEntry;

void _PG_init(void);

/* cache.c */
extern int CacheCapacity;
extern uint64 CacheEpoch; /* changes whenever an entry goes away */
void CacheInit(void);
TCacheEntry *CacheLookup(const char *Key, int KeyLength, uint32 Hash);
void CacheInsert(TCacheEntry *Entry);
void CacheFlush(void);
void CacheTrim(int Capacity);
void CacheCountHit(void);
Datum CacheStatsDatum(FunctionCallInfo fcinfo);

/* compile.c */
TCacheEntry *CompileEntry(const char *Formula, TSourceKind Kind, const TField *Fields,
                          int FieldCount, char *Key, int KeyLength, uint32 Hash);
void FreeEntry(TCacheEntry *Entry);
extern TCacheEntry *RunningEntry; /* the entry whose formula is running */

/* values.c */
char ColumnLetter(Oid BaseType, bool IsEnum);
char ValueLetter(const TColumn *Column, Datum Value);
char JsonLetter(const JsonbValue *Value);
void LoadColumn(TFormulaVar *Var, const TColumn *Column, Datum Value);
void LoadJson(TFormulaVar *Var, const JsonbValue *Value);
double DateToDay(Oid Type, Datum Value);
Datum DayToTimestamp(double Day);
uint8 LetterType(char Letter);

/* constants.c */
void DefineConstantsSetting(void);

/* errors.c */
void ReportFailure(int16 Status, bool Compiling, const char *Formula, int Position,
                   const char *Hint);
int FailureSqlState(int16 Status, bool Compiling);

#endif

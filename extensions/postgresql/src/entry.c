/* entry.c: the SQL functions. Each call finds the compiled formula for its text and its
 * variables' layout (first in the call site's memo, then in the backend's cache),
 * loads the row's or object's values into it and runs it. */
#include "kexla_pg.h"

#include <math.h>

#include "access/htup_details.h"
#include "catalog/pg_type.h"
#include "common/hashfn.h"
#include "mb/pg_wchar.h"
#include "utils/builtins.h"
#include "utils/guc.h"
#include "utils/lsyscache.h"
#include "utils/typcache.h"

/* Evaluates a formula for SQL with variables from a row, a jsonb object or nowhere, and returns
   text, a number, a truth value or a date. Evaluate describes the argument in a TSource and tries
   the entry its call site remembers; if that is stale or does not fit, it builds a key from
   formula and field layout and takes the entry from the cache or compiles it. Bind then loads the
   values and Run evaluates. Entries belong to the cache, not to the memo, so a remembered one
   counts only while its epoch equals CacheEpoch. */
PG_MODULE_MAGIC;

typedef enum TResultKind { ResultText, ResultFloat, ResultInt, ResultBool, ResultDate } TResultKind;

/* What one call site keeps between rows: its last formula and, for rows, the layout. */
typedef struct TCallMemo {
  char *Formula;
  int FormulaLength;
  int FormulaCapacity;
  TCacheEntry *Entry;
  /* CacheEpoch as it was when Entry was stored; once they differ, Entry may point to freed memory. */
  uint64 Epoch;
  TSourceKind ArgumentKind; /* 0 until the second argument's type was looked at */
  Oid RowType;
  int32 RowTypmod;
  TupleDesc Desc;
  int ColumnCount;
  TColumn *Columns;
  /* Values and Nulls are scratch arrays with a slot per column, reused for each row of this
     layout. */
  Datum *Values;
  bool *Nulls;
} TCallMemo;

/* Bound means the values are loaded and the entry can run; BindsNull means the result is NULL
   without running it; Mismatch means the entry was compiled for other keys or types and another
   one is needed. */
typedef enum TBinding { Bound, BindsNull, Mismatch } TBinding;

static void AssignCacheSize(int NewValue, void *Extra) {
  (void)Extra;
  /* PostgreSQL calls an assign hook before it stores the new value in CacheCapacity, so the trim
     must use NewValue. */
  CacheTrim(NewValue);
}

void _PG_init(void) {
  /* Comes before the settings are defined, because defining them already runs their assign hooks,
     which trim and flush the cache. */
  CacheInit();
  DefineCustomIntVariable("kexla.cache_size", "How many compiled formulas each backend keeps.",
                          NULL, &CacheCapacity, 1000, 1, 16384, PGC_USERSET, 0, NULL,
                          AssignCacheSize, NULL);
  DefineConstantsSetting();
  /* Must follow both definitions: from here on PostgreSQL refuses other setting names that begin
     with this prefix. */
  MarkGUCPrefixReserved("kexla");
}

/* Returns the call site's memo, made on the first call in the memory context that lives as long as
   fn_extra. Zeroed memory is the valid starting state: no entry, no layout, argument kind not yet
   looked at. */
static TCallMemo *GetMemo(FunctionCallInfo fcinfo) {
  if (fcinfo->flinfo->fn_extra == NULL)
    fcinfo->flinfo->fn_extra = MemoryContextAllocZero(fcinfo->flinfo->fn_mcxt, sizeof(TCallMemo));
  return fcinfo->flinfo->fn_extra;
}

/* Reads a row type's columns once per call site. */
static void LoadLayout(FunctionCallInfo fcinfo, TCallMemo *Memo, Oid Type, int32 Typmod) {
  const MemoryContext context = fcinfo->flinfo->fn_mcxt;
  TupleDesc desc = lookup_rowtype_tupdesc(Type, Typmod);
  TupleDesc copy;
  int i;
  MemoryContext old = MemoryContextSwitchTo(context);
  /* The looked-up descriptor is reference-counted and has to be released, so the memo keeps its
     own copy in the longer-lived context. */
  copy = CreateTupleDescCopy(desc);
  MemoryContextSwitchTo(old);
  ReleaseTupleDesc(desc);
  /* The entry's variables hold column indexes of the previous layout, so it must not be bound to
     the new one. */
  Memo->Entry = NULL;
  Memo->Desc = copy;
  Memo->RowType = Type;
  Memo->RowTypmod = Typmod;
  Memo->ColumnCount = copy->natts;
  Memo->Columns = MemoryContextAllocZero(context, sizeof(TColumn) * (copy->natts + 1));
  Memo->Values = MemoryContextAllocZero(context, sizeof(Datum) * (copy->natts + 1));
  Memo->Nulls = MemoryContextAllocZero(context, sizeof(bool) * (copy->natts + 1));
  for (i = 0; i < copy->natts; ++i) {
    const Form_pg_attribute attribute = TupleDescAttr(copy, i);
    TColumn *column = &Memo->Columns[i];
    column->Name = MemoryContextStrdup(context, NameStr(attribute->attname));
    if (attribute->attisdropped) {
      /* A dropped column keeps its slot, so that index i stays attribute number i + 1; its letter
         keeps names from matching it. */
      column->Letter = LETTER_DROPPED;
      continue;
    }
    /* A domain is resolved to its underlying type, so a domain over float8 is read as a float8. */
    column->BaseType = getBaseType(attribute->atttypid);
    column->IsEnum = type_is_enum(column->BaseType);
    column->Letter = ColumnLetter(column->BaseType, column->IsEnum);
  }
}

/* Wraps a composite value's header in the HeapTupleData that the heap functions expect. Nothing is
   copied, so the result is usable only as long as the source tuple; the row identity is set
   invalid because the value need not come from a table. */
static void TupleOf(const TSource *Source, HeapTupleData *Tuple) {
  Tuple->t_len = HeapTupleHeaderGetDatumLength(Source->Tuple);
  ItemPointerSetInvalid(&Tuple->t_self);
  Tuple->t_tableOid = InvalidOid;
  Tuple->t_data = Source->Tuple;
}

/* All the row's columns, for finding the names a formula may use. */
static void DeformRow(TSource *Source) {
  HeapTupleData tuple;
  TupleOf(Source, &tuple);
  heap_deform_tuple(&tuple, Source->Desc, Source->Values, Source->Nulls);
}

/* The columns the formula reads. Fetching one column costs about twice what taking one
 * apart with the others does, so a formula reading half the row or more deforms it. */
static void FetchColumns(TSource *Source, const TCacheEntry *Entry) {
  HeapTupleData tuple;
  int i;
  /* With 10 columns, 5 variables give 10 >= 10 and the whole row is deformed; 4 give 8, and just
     those four columns are fetched. */
  if (Entry->VarCount * 2 >= Source->ColumnCount) {
    DeformRow(Source);
    return;
  }
  TupleOf(Source, &tuple);
  for (i = 0; i < Entry->VarCount; ++i) {
    const int field = Entry->Vars[i].Field;
    /* Attribute numbers start at 1 while Field starts at 0. Slots of columns not fetched keep
       values from earlier rows and must not be read. */
    Source->Values[field] = heap_getattr(&tuple, field + 1, Source->Desc, &Source->Nulls[field]);
  }
}

static void CollectRowFields(TSource *Source, TField *Fields) {
  int i;
  DeformRow(Source);
  for (i = 0; i < Source->ColumnCount; ++i) {
    const TColumn *column = &Source->Columns[i];
    Fields[i].Name = column->Name;
    Fields[i].NameLength = (int)strlen(column->Name);
    Fields[i].PgType = column->BaseType;
    Fields[i].Letter = column->Letter;
    /* For these columns the letter depends on the value in the row, so one column can lead to
       different keys, and different compiled entries, from row to row. A NULL has no value to look
       at and keeps the column's letter. */
    if (column->Letter == LETTER_INTEGER && !Source->Nulls[i])
      Fields[i].Letter = ValueLetter(column, Source->Values[i]);
  }
}

/* Lists the object's top-level keys with the letters of their values and returns their number. The
   names point into the jsonb value without a closing NUL, so NameLength must go with them, and
   they last only as long as the object. */
static int CollectJsonFields(const TSource *Source, TField **Fields) {
  const int capacity = (int)JsonContainerSize(Source->Object);
  JsonbIterator *it = JsonbIteratorInit(Source->Object);
  JsonbValue value;
  JsonbIteratorToken token;
  int count = 0;
  *Fields = palloc0(sizeof(TField) * (capacity + 1));
  /* Passing true skips nested containers: an inner array or object arrives as one WJB_VALUE, so
     its keys are not mistaken for variables. */
  while ((token = JsonbIteratorNext(&it, &value, true)) != WJB_DONE) {
    if (token == WJB_KEY && count < capacity) {
      (*Fields)[count].Name = value.val.string.val;
      (*Fields)[count].NameLength = value.val.string.len;
    } else if (token == WJB_VALUE && count < capacity) {
      (*Fields)[count].Letter = JsonLetter(&value);
      (*Fields)[count].PgType = JSONBOID;
      /* A key fills the slot and its value completes it, so the count moves on only after the
         value. */
      ++count;
    }
  }
  return count;
}

/* The cache key: the formula, then the source's kind, then each field's name and letter. */
static char *BuildKey(const char *Formula, int FormulaLength, TSourceKind Kind,
                      const TField *Fields, int Count, int *KeyLength) {
  /* For the formula a+b over fields a and b the key has 11 bytes: three of formula, a NUL, the
     kind, then name, NUL and letter for each field. As jsonb stores keys in a fixed order, objects
     written with their keys in another order share a key. */
  StringInfoData key;
  int i;
  initStringInfo(&key);
  appendBinaryStringInfo(&key, Formula, FormulaLength);
  appendStringInfoChar(&key, '\0');
  appendStringInfoChar(&key, (char)Kind);
  for (i = 0; i < Count; ++i) {
    appendBinaryStringInfo(&key, Fields[i].Name, Fields[i].NameLength);
    appendStringInfoChar(&key, '\0');
    appendStringInfoChar(&key, Fields[i].Letter);
  }
  *KeyLength = key.len;
  return key.data;
}

/* Describes every field of the source, not just those the formula reads, because before compiling
   it is unknown which names it uses. This is the slow path, taken when the memo cannot serve the
   call. */
static TCacheEntry *FindOrCompile(const text *FormulaText, TSource *Source) {
  const char *formula = VARDATA_ANY(FormulaText);
  const int formulaLength = (int)VARSIZE_ANY_EXHDR(FormulaText);
  TField *fields = NULL;
  int count = 0, keyLength;
  char *key;
  uint32 hash;
  TCacheEntry *entry;
  if (Source->Kind == SourceRow) {
    count = Source->ColumnCount;
    fields = palloc0(sizeof(TField) * (count + 1));
    CollectRowFields(Source, fields);
  } else if (Source->Kind == SourceJson) {
    count = CollectJsonFields(Source, &fields);
  }
  key = BuildKey(formula, formulaLength, Source->Kind, fields, count, &keyLength);
  hash = hash_bytes((const unsigned char *)key, keyLength);
  entry = CacheLookup(key, keyLength, hash);
  if (entry == NULL) {
    entry = CompileEntry(key /* the formula, NUL-terminated */, Source->Kind, fields, count, key,
                         keyLength, hash);
    /* Reached only if compiling succeeded, since a failure raises an error. The insertion may
       evict other entries and advance the epoch. */
    CacheInsert(entry);
  }
  /* The entry holds its own copies of the key and the field names, so these working buffers can
     go. */
  pfree(key);
  if (fields != NULL) pfree(fields);
  return entry;
}

/* Hands a loaded value to the compiled formula: own variables are written in place. */
static void Store(const TCacheEntry *Entry, TFormulaVar *Var) {
  /* A bracketed name has no storage of its own; during evaluation BoundGet hands out Var->Value
     instead. */
  if (Var->Bracketed) return;
  switch (Var->Value.Type) {
    case KX_INTEGER: *(int32_t *)Var->Storage = Var->Value.Payload.Integer; break;
    case KX_BOOLEAN: *(uint8_t *)Var->Storage = Var->Value.Payload.Boolean; break;
    case KX_FLOAT:
    case KX_DATE: memcpy(Var->Storage, &Var->Value.Payload.Float, sizeof(double)); break;
    default:
      /* Types without a fixed-size storage slot, such as strings, are handed over through the
         library's own setter. */
      if (KXSETVARIABLEPRIM(Entry->Handle, Var->Name, &Var->Value) != StatusOk)
        elog(ERROR, "kexla: could not set the variable %s", Var->Name);
  }
}

/* Matches the entry's variables with this call's values and loads them. A NULL among
 * the values the formula reads makes the result NULL. */
static TBinding Bind(TCacheEntry *Entry, TSource *Source) {
  /* A row is loaded variable by variable, and stopping midway does no harm: the entry does not run
     then, and the next successful Bind overwrites every variable. JSON values are all checked
     before the first is loaded. */
  int i;
  if (Source->Kind == SourceRow) {
    FetchColumns(Source, Entry);
    for (i = 0; i < Entry->VarCount; ++i) {
      TFormulaVar *var = &Entry->Vars[i];
      const TColumn *column = &Source->Columns[var->Field];
      const Datum value = Source->Values[var->Field];
      if (Source->Nulls[var->Field]) return BindsNull;
      /* A bigint's letter follows its value, so an entry that fitted the previous row may not fit
         this one. */
      if (column->BaseType == INT8OID && ValueLetter(column, value) != var->Letter) return Mismatch;
      /* The common numeric columns go straight into the own variable's storage. */
      if (var->Storage != NULL && column->BaseType == FLOAT8OID) {
        const double number = DatumGetFloat8(value);
        memcpy(var->Storage, &number, sizeof number);
      } else if (var->Storage != NULL && column->BaseType == INT4OID) {
        *(int32_t *)var->Storage = DatumGetInt32(value);
      } else {
        /* Other types and bracketed names take the general way: convert into Var->Value, then
           store. */
        LoadColumn(var, column, value);
        Store(Entry, var);
      }
    }
  } else if (Source->Kind == SourceJson) {
    JsonbValue *values = palloc(sizeof(JsonbValue) * (Entry->VarCount + 1));
    bool null = false;
    for (i = 0; i < Entry->VarCount; ++i) {
      const TFormulaVar *var = &Entry->Vars[i];
      char letter;
      /* The lookup uses the key's spelling from compile time, not the formula's. An entry compiled
         for the key "price" therefore mismatches an object that spells it "Price", and the caller
         looks for another entry. */
      if (getKeyJsonValueFromContainer(Source->Object, var->Key, var->KeyLength, &values[i]) ==
          NULL)
        return Mismatch;
      letter = JsonLetter(&values[i]);
      /* A null does not end the loop, so a later missing key or changed type still gives Mismatch.
         An entry compiled for a null also passes here, but mismatches once the key holds a real
         value. */
      if (letter == LETTER_JSON_NULL && var->Letter != LETTER_JSON_NULL)
        null = true;
      else if (letter != var->Letter)
        return Mismatch;
    }
    /* Entries that yield NULL stop here, before any value is loaded, since they may have no
       formula handle. */
    if (null || Entry->YieldsNull) return BindsNull;
    for (i = 0; i < Entry->VarCount; ++i) {
      LoadJson(&Entry->Vars[i], &values[i]);
      Store(Entry, &Entry->Vars[i]);
    }
    pfree(values);
  }
  return Bound;
}

static void Fail(TCacheEntry *Entry, int16 Status) {
  /* The key starts with the formula and its NUL. */
  ReportFailure(Status, false, Entry->Key, -1, NULL);
}

/* Raises the error for a result that cannot become the wanted SQL type. The library's type code
   indexes the names, so their order must follow the codes; a code past the table's end gets a
   general wording. */
static void WrongType(TCacheEntry *Entry, const char *Wanted, uint8 Got) {
  static const char *const names[] = {"Integer", "Boolean", "Char",  "Float", "String", "Pointer",
                                      "PChar",   "Object",  "Class", "Date",  "BOOL",   "ANY"};
  ereport(ERROR,
          (errcode(ERRCODE_DATA_EXCEPTION),
           errmsg("kexla error %d: the formula's result is a %s, not a %s", StatusTypeMismatch,
                  Got < lengthof(names) ? names[Got] : "value without a type", Wanted),
           errdetail("Formula: %s", Entry->Key)));
}

/* Evaluates a bound entry. For text the library formats the result itself; the other kinds take a
   typed value and convert it here. The caller must have ruled out entries that yield NULL. */
static Datum Run(TCacheEntry *Entry, TResultKind Kind) {
  TExprValue value;
  int16 status;
  if (Kind == ResultText) {
    char text[KX_STRING_MAX + 1];
    int length;
    /* BoundGet finds the values of bracketed names through RunningEntry. It is cleared before any
       error is raised, because an error would leave this function with the pointer still set. */
    RunningEntry = Entry;
    status = KXEVALUATE(Entry->Handle, text, KX_STRING_MAX);
    RunningEntry = NULL;
    if (status != StatusOk) Fail(Entry, status);
    length = (int)strlen(text);
    /* The last argument makes a bad byte sequence return false instead of raising PostgreSQL's own
       error, so the message can show the formula. */
    if (!pg_verifymbstr(text, length, true))
      ereport(ERROR, (errcode(ERRCODE_CHARACTER_NOT_IN_REPERTOIRE),
                      errmsg("kexla: the formula's result is not valid in the database encoding"),
                      errdetail("Formula: %s", Entry->Key)));
    return PointerGetDatum(cstring_to_text_with_len(text, length));
  }
  RunningEntry = Entry;
  status = KXEVALUATEPRIM(Entry->Handle, &value);
  RunningEntry = NULL;
  if (status != StatusOk) {
    KXFREEVALUE(&value);
    Fail(Entry, status);
  }
  /* Numbers, truth values and dates convert among each other as formulas convert them;
   * text converts to none of them. */
  switch (Kind) {
    case ResultFloat:
      switch (value.Type) {
        case KX_INTEGER: return Float8GetDatum(value.Payload.Integer);
        case KX_FLOAT:
        case KX_DATE: return Float8GetDatum(value.Payload.Float);
        case KX_BOOLEAN: return Float8GetDatum(value.Payload.Boolean != 0 ? 1.0 : 0.0);
        default: break;
      }
      break;
    case ResultInt:
      switch (value.Type) {
        case KX_INTEGER: return Int64GetDatum(value.Payload.Integer);
        case KX_BOOLEAN: return Int64GetDatum(value.Payload.Boolean != 0 ? 1 : 0);
        case KX_FLOAT:
        case KX_DATE: {
          /* The fraction is cut toward zero: 2.9 becomes 2 and -2.9 becomes -2. */
          const double number = trunc(value.Payload.Float);
          /* Written as a negated range so that NaN, which fails both comparisons, is refused too.
             The upper bound is exclusive because 2^63 is a double but does not fit in int64, while
             -2^63 does. */
          if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
            ereport(ERROR, (errcode(ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE),
                            errmsg("kexla: the formula's result is out of range for bigint"),
                            errdetail("Formula: %s", Entry->Key)));
          return Int64GetDatum((int64)number);
        }
        default: break;
      }
      break;
    case ResultBool:
      switch (value.Type) {
        case KX_BOOLEAN: return BoolGetDatum(value.Payload.Boolean != 0);
        case KX_INTEGER: return BoolGetDatum(value.Payload.Integer != 0);
        case KX_FLOAT: return BoolGetDatum(value.Payload.Float != 0.0);
        default: break;
      }
      break;
    case ResultDate:
      switch (value.Type) {
        case KX_DATE:
        case KX_FLOAT: return DayToTimestamp(value.Payload.Float);
        case KX_INTEGER: return DayToTimestamp(value.Payload.Integer);
        default: break;
      }
      break;
    default: break;
  }
  KXFREEVALUE(&value);
  WrongType(Entry,
            Kind == ResultFloat  ? "number"
            : Kind == ResultInt  ? "whole number"
            : Kind == ResultBool ? "truth value"
                                 : "date",
            value.Type);
  /* Not reached, as WrongType raises an error; it only gives the function a return value. */
  return (Datum)0;
}

/* Decides from the argument's type in the calling expression whether variables come from JSON or a
   row. Domains over either are accepted, and the error names the type as it was passed. That type
   is fixed for a call site, so the answer can be remembered. */
static TSourceKind ArgumentKind(FunctionCallInfo fcinfo) {
  const Oid type = get_fn_expr_argtype(fcinfo->flinfo, 1);
  const Oid base = getBaseType(type);
  if (base == JSONBOID) return SourceJson;
  if (!type_is_rowtype(base))
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                    errmsg("kexla: the variables must be a row or a jsonb object, not %s",
                           format_type_be(type))));
  return SourceRow;
}

static void SetupRow(FunctionCallInfo fcinfo, TCallMemo *Memo, TSource *Source) {
  HeapTupleHeader tuple;
  Oid type;
  int32 typmod;
  tuple = PG_GETARG_HEAPTUPLEHEADER(1);
  type = HeapTupleHeaderGetTypeId(tuple);
  typmod = HeapTupleHeaderGetTypMod(tuple);
  /* The type is read from the tuple itself, since an argument declared as a plain record can carry
     different row types. The layout is loaded again only when type or typmod changes. */
  if (Memo->Desc == NULL || type != Memo->RowType || typmod != Memo->RowTypmod)
    LoadLayout(fcinfo, Memo, type, typmod);
  Source->Kind = SourceRow;
  Source->Tuple = tuple;
  Source->Desc = Memo->Desc;
  Source->ColumnCount = Memo->ColumnCount;
  Source->Columns = Memo->Columns;
  Source->Values = Memo->Values;
  Source->Nulls = Memo->Nulls;
}

static void Remember(FunctionCallInfo fcinfo, TCallMemo *Memo, const text *Formula,
                     TCacheEntry *Entry) {
  const int length = (int)VARSIZE_ANY_EXHDR(Formula);
  /* The buffer only grows: after a 10-byte formula, a 6-byte one reuses it. */
  if (length > Memo->FormulaCapacity) {
    if (Memo->Formula != NULL) pfree(Memo->Formula);
    Memo->Formula = MemoryContextAlloc(fcinfo->flinfo->fn_mcxt, length + 1);
    Memo->FormulaCapacity = length;
  }
  memcpy(Memo->Formula, VARDATA_ANY(Formula), length);
  Memo->FormulaLength = length;
  Memo->Entry = Entry;
  /* Read after the insertion, which may itself have advanced the epoch; an older value would make
     this memo stale at once. */
  Memo->Epoch = CacheEpoch;
}

static Datum Evaluate(FunctionCallInfo fcinfo, TResultKind Kind) {
  const text *formula = PG_GETARG_TEXT_PP(0);
  TCallMemo *memo = GetMemo(fcinfo);
  TSource source;
  TCacheEntry *entry = NULL;
  TBinding binding = Mismatch;

  memset(&source, 0, sizeof source);
  source.Kind = SourceNone;
  if (PG_NARGS() > 1) {
    if (memo->ArgumentKind == 0) memo->ArgumentKind = ArgumentKind(fcinfo);
    if (memo->ArgumentKind == SourceJson) {
      Jsonb *object = PG_GETARG_JSONB_P(1);
      /* Arrays and single values offer no names for variables, so they are refused. */
      if (!JB_ROOT_IS_OBJECT(object) || JB_ROOT_IS_SCALAR(object))
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("kexla: the variables must be a JSON object")));
      source.Kind = SourceJson;
      source.Object = &object->root;
    } else {
      SetupRow(fcinfo, memo, &source);
    }
  }
  /* The epoch is compared before the entry is touched, since the pointer may dangle. A change only
     costs a cache lookup: if the entry is still there, it is found again without compiling. */
  if (memo->Entry != NULL && memo->Epoch == CacheEpoch &&
      memo->FormulaLength == (int)VARSIZE_ANY_EXHDR(formula) &&
      memcmp(memo->Formula, VARDATA_ANY(formula), memo->FormulaLength) == 0) {
    entry = memo->Entry;
    binding = Bind(entry, &source);
    /* This path skips CacheLookup, so the hit is counted here. */
    if (binding != Mismatch) CacheCountHit();
  }
  if (binding == Mismatch) {
    entry = FindOrCompile(formula, &source);
    Remember(fcinfo, memo, formula, entry);
    /* The entry now comes from this very source's layout, so a second mismatch is an internal
       error rather than a reason to try again. */
    binding = Bind(entry, &source);
    if (binding == Mismatch) elog(ERROR, "kexla: a compiled formula does not fit its own layout");
  }
  /* YieldsNull also covers a blank formula, which binds without finding a NULL. Such entries must
     not reach Run. */
  if (binding == BindsNull || entry->YieldsNull) PG_RETURN_NULL();
  return Run(entry, Kind);
}

PG_FUNCTION_INFO_V1(kexla_eval);
/* The SQL functions for evaluation differ only in the result kind; the number of arguments tells
   whether there are variables. */
Datum kexla_eval(PG_FUNCTION_ARGS) { return Evaluate(fcinfo, ResultText); }

PG_FUNCTION_INFO_V1(kexla_float);
Datum kexla_float(PG_FUNCTION_ARGS) { return Evaluate(fcinfo, ResultFloat); }

PG_FUNCTION_INFO_V1(kexla_int);
Datum kexla_int(PG_FUNCTION_ARGS) { return Evaluate(fcinfo, ResultInt); }

PG_FUNCTION_INFO_V1(kexla_bool);
Datum kexla_bool(PG_FUNCTION_ARGS) { return Evaluate(fcinfo, ResultBool); }

PG_FUNCTION_INFO_V1(kexla_date);
Datum kexla_date(PG_FUNCTION_ARGS) { return Evaluate(fcinfo, ResultDate); }

PG_FUNCTION_INFO_V1(kexla_cache_stats);
/* Reports the counters of the current backend alone, as each backend has its own cache. */
Datum kexla_cache_stats(PG_FUNCTION_ARGS) { return CacheStatsDatum(fcinfo); }

/* compile.c: compiling a formula against the names a row or JSON object offers.
 *
 * The library calls the callbacks below from inside its own frames, so they never raise
 * an SQL error (that would jump over those frames): they only read what the caller
 * prepared, and report through their status and through Probe. */
#include "kexla_pg.h"

#include "catalog/pg_type.h"
#include "utils/builtins.h"
#include "utils/lsyscache.h"
#include "utils/memutils.h"

/* What the compilation learnt about the names it asked for. */
typedef struct TProbe {
  const TField *Fields;
  int FieldCount;
  TFormulaVar *Vars;
  int VarCount;
  bool SawNull;
  int Unsupported; /* the field of a type formulas cannot read, or -1 */
  int Ambiguous[2];
  char Unknown[KX_NAME_SIZE]; /* the last name no field matched */
} TProbe;

static TProbe Probe;
static MemoryContext CacheContext;
TCacheEntry *RunningEntry;

static char AsciiUpper(char C) { return C >= 'a' && C <= 'z' ? (char)(C - 'a' + 'A') : C; }

/* A plain name reaches a field whatever the field's letter case; a bracketed one keeps
 * its case. Names longer than the library's 32 characters arrive cut. */
static bool NameMatches(const char *Name, const TField *Field) {
  const int length = (int)strlen(Name);
  const bool cut = length >= 32;
  int i;
  if (Name[0] == '[') {
    int inner = length - 1;
    if (inner > 0 && Name[length - 1] == ']') {
      if (Field->NameLength == inner - 1 && memcmp(Field->Name, Name + 1, inner - 1) == 0)
        return true;
      if (!cut) return false;
    }
    return cut && Field->NameLength >= inner && memcmp(Field->Name, Name + 1, inner) == 0;
  }
  if (cut ? Field->NameLength < length : Field->NameLength != length) return false;
  for (i = 0; i < length; ++i)
    if (AsciiUpper(Field->Name[i]) != Name[i]) return false;
  return true;
}

static int16_t ProbeFind(const char *Name, uint8_t *VarType, int32_t *Data, int32_t Unused) {
  int found = -1, i;
  TFormulaVar *var;
  (void)Unused;
  for (i = 0; i < Probe.VarCount; ++i) {
    if (strcmp(Probe.Vars[i].Name, Name) == 0) {
      *VarType = LetterType(Probe.Vars[i].Letter);
      *Data = i;
      return StatusOk;
    }
  }
  for (i = 0; i < Probe.FieldCount; ++i) {
    if (Probe.Fields[i].Letter == LETTER_DROPPED || !NameMatches(Name, &Probe.Fields[i])) continue;
    if (found >= 0) {
      Probe.Ambiguous[0] = found;
      Probe.Ambiguous[1] = i;
      return StatusDuplicateIdentifier;
    }
    found = i;
  }
  if (found < 0) {
    strlcpy(Probe.Unknown, Name, sizeof Probe.Unknown);
    return StatusUnknownIdentifier;
  }
  if (Probe.Fields[found].Letter == LETTER_NONE) {
    Probe.Unsupported = found;
    return StatusInvalidType;
  }
  if (strlen(Name) >= KX_NAME_SIZE || Probe.VarCount >= Probe.FieldCount)
    return StatusUnknownIdentifier;
  var = &Probe.Vars[Probe.VarCount];
  strlcpy(var->Name, Name, sizeof var->Name);
  var->Field = found;
  var->Letter = Probe.Fields[found].Letter;
  var->Bracketed = Name[0] == '[';
  *Data = Probe.VarCount++;
  if (var->Letter == LETTER_JSON_NULL) {
    /* The formula reads a NULL: its result is NULL, whatever the rest would compile to. */
    Probe.SawNull = true;
    return StatusMissingVariable;
  }
  *VarType = LetterType(var->Letter);
  return StatusOk;
}

/* The second compilation: plain names are own variables now, so only bracketed ones come
 * here, and they are already known. */
static int16_t BoundFind(const char *Name, uint8_t *VarType, int32_t *Data, int32_t Unused) {
  int i;
  (void)Unused;
  for (i = 0; i < Probe.VarCount; ++i) {
    if (Probe.Vars[i].Bracketed && strcmp(Probe.Vars[i].Name, Name) == 0) {
      *VarType = LetterType(Probe.Vars[i].Letter);
      *Data = i;
      return StatusOk;
    }
  }
  return StatusUnknownIdentifier;
}

static int16_t BoundGet(const char *Name, TExprValue *Value, int32_t Data, int32_t Unused) {
  (void)Name;
  (void)Unused;
  if (RunningEntry == NULL || Data < 0 || Data >= RunningEntry->VarCount)
    return StatusMissingVariable;
  *Value = RunningEntry->Vars[Data].Value;
  return StatusOk;
}

/* An assignment to a bracketed name changes nothing in the database. */
static int16_t IgnoreSet(const char *Name, const TExprValue *Value, int32_t Data, int32_t Unused) {
  (void)Name;
  (void)Value;
  (void)Data;
  (void)Unused;
  return StatusOk;
}

static char *ProbeHint(int16 Status, TSourceKind Kind) {
  if (Probe.Unsupported >= 0) {
    const TField *field = &Probe.Fields[Probe.Unsupported];
    if (field->PgType == JSONBOID)
      return psprintf(
          "The value of \"%.*s\" is a JSON array or object, which formulas cannot read.",
          field->NameLength, field->Name);
    return psprintf("\"%.*s\" has type %s, which formulas cannot read.", field->NameLength,
                    field->Name, format_type_be(field->PgType));
  }
  if (Probe.Ambiguous[0] >= 0) {
    const TField *a = &Probe.Fields[Probe.Ambiguous[0]], *b = &Probe.Fields[Probe.Ambiguous[1]];
    return psprintf(
        "Both \"%.*s\" and \"%.*s\" match the name; write it in brackets, [%.*s], "
        "to pick one by its exact spelling.",
        a->NameLength, a->Name, b->NameLength, b->Name, a->NameLength, a->Name);
  }
  if (Status == StatusUnknownIdentifier && Probe.Unknown[0] != '\0') {
    if (Kind == SourceNone)
      return psprintf("%s is no function or constant; pass a row or a jsonb object for variables.",
                      Probe.Unknown);
    return psprintf("No %s matches the name %s.", Kind == SourceRow ? "column" : "key",
                    Probe.Unknown);
  }
  return NULL;
}

static TCacheEntry *NewEntry(char *Key, int KeyLength, uint32 Hash, int32 Handle, TFormulaVar *Vars,
                             int VarCount) {
  TCacheEntry *entry = MemoryContextAllocZero(CacheContext, sizeof(TCacheEntry));
  int i;
  entry->Key = MemoryContextAlloc(CacheContext, KeyLength);
  memcpy(entry->Key, Key, KeyLength);
  entry->KeyLength = KeyLength;
  entry->Hash = Hash;
  entry->Handle = Handle;
  entry->Vars = Vars;
  entry->VarCount = VarCount;
  for (i = 0; i < VarCount; ++i) {
    const TField *field = &Probe.Fields[Vars[i].Field];
    Vars[i].KeyLength = field->NameLength;
    Vars[i].Key = MemoryContextAlloc(CacheContext, field->NameLength + 1);
    memcpy(Vars[i].Key, field->Name, field->NameLength);
    Vars[i].Key[field->NameLength] = '\0';
  }
  return entry;
}

TCacheEntry *CompileEntry(const char *Formula, TSourceKind Kind, const TField *Fields,
                          int FieldCount, char *Key, int KeyLength, uint32 Hash) {
  TFormulaVar *vars;
  int32 handle;
  int16 status, position = -1;
  int i;
  TCacheEntry *entry;

  if (CacheContext == NULL)
    CacheContext =
        AllocSetContextCreate(TopMemoryContext, "kexla formula cache", ALLOCSET_DEFAULT_SIZES);
  vars = MemoryContextAllocZero(CacheContext, sizeof(TFormulaVar) * (FieldCount + 1));
  memset(&Probe, 0, sizeof Probe);
  Probe.Fields = Fields;
  Probe.FieldCount = FieldCount;
  Probe.Vars = vars;
  Probe.Unsupported = Probe.Ambiguous[0] = -1;

  handle = KXINITEXPRESSION(0);
  if (handle < 0) {
    pfree(vars);
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("kexla: no formula handle left")));
  }
  /* First pass: the host answers every name, which tells which fields the formula reads. */
  KXSETVARIABLECALLBACKS(handle, ProbeFind, BoundGet, IgnoreSet, 0);
  status = KXSETEXPRESSION(handle, Formula);
  if (status != StatusOk) {
    KXGETERRORPOS(handle, &position);
    KXFREEEXPRESSION(handle);
    if (Probe.SawNull) {
      entry = NewEntry(Key, KeyLength, Hash, -1, vars, Probe.VarCount);
      entry->YieldsNull = true;
      return entry;
    }
    pfree(vars);
    ReportFailure(status, true, Formula, position, ProbeHint(status, Kind));
  }
  /* Second pass: plain names become own variables, which the evaluator reads straight
   * from storage; bracketed names can only come from the host and stay callbacks. */
  KXSETVARIABLECALLBACKS(handle, NULL, NULL, NULL, 0);
  for (i = 0; i < Probe.VarCount && status == StatusOk; ++i)
    if (!vars[i].Bracketed)
      status = KXADDVARIABLE(handle, vars[i].Name, LetterType(vars[i].Letter));
  if (status == StatusOk) {
    KXSETVARIABLECALLBACKS(handle, BoundFind, BoundGet, IgnoreSet, 0);
    status = KXSETEXPRESSION(handle, Formula);
  }
  for (i = 0; i < Probe.VarCount && status == StatusOk; ++i) {
    uint8_t type;
    if (vars[i].Bracketed || vars[i].Letter == LETTER_STRING) continue;
    status = KXGETVARPTR(handle, vars[i].Name, &type, &vars[i].Storage);
  }
  if (status != StatusOk) {
    KXGETERRORPOS(handle, &position);
    KXFREEEXPRESSION(handle);
    pfree(vars);
    ReportFailure(status, true, Formula, position, NULL);
  }
  entry = NewEntry(Key, KeyLength, Hash, handle, vars, Probe.VarCount);
  /* A blank formula compiles to no value at all, which SQL calls NULL. */
  entry->YieldsNull = KXGETRETURNTYPE(handle) == KX_NOVALUE;
  return entry;
}

void FreeEntry(TCacheEntry *Entry) {
  int i;
  if (Entry->Handle >= 0) KXFREEEXPRESSION(Entry->Handle);
  for (i = 0; i < Entry->VarCount; ++i) pfree(Entry->Vars[i].Key);
  pfree(Entry->Vars);
  pfree(Entry->Key);
  pfree(Entry);
}

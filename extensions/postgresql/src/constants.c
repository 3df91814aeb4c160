/* constants.c: the setting kexla.constants, "NAME := formula; ...", defines constants for
 * the session's formulas. A setting (not a function) carries them, so parallel workers
 * get the leader's constants and SET LOCAL, RESET and rollbacks behave as SQL users know. */
#include "kexla_pg.h"

#include <ctype.h>

#include "utils/guc.h"

typedef struct TConstantList {
  int Count;
  char **Names; /* Names[i] and Formulas[i] point into the same allocation */
  char **Formulas;
} TConstantList;

static char *ConstantsText;
static char **Applied; /* the names this setting defined, to remove them on change */
static int AppliedCount;

static bool IsNameStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
static bool IsNamePart(char C) {
  return IsNameStart(C) || (C >= '0' && C <= '9') || C == '_' || C == '.' || C == '#';
}

/* Splits at semicolons outside quotes; each part is NAME := formula. The list, its
 * pointers and the text they point into are one allocation, as the setting's extra
 * data must be. NULL, with the reason set, when the text does not read. */
static TConstantList *ParseConstants(const char *Text) {
  const size_t length = strlen(Text);
  int capacity = 1, i;
  TConstantList *list;
  char *part;
  for (i = 0; Text[i] != '\0'; ++i) capacity += Text[i] == ';';
  list = malloc(sizeof(TConstantList) + sizeof(char *) * capacity * 2 + length + 1);
  if (list == NULL) return NULL;
  list->Count = 0;
  list->Names = (char **)(list + 1);
  list->Formulas = list->Names + capacity;
  part = (char *)(list->Formulas + capacity);
  memcpy(part, Text, length + 1);
  while (part != NULL) {
    char quote = 0, *end = part, *name, *next;
    for (; *end != '\0' && (quote != 0 || *end != ';'); ++end) {
      if (quote != 0 && *end == quote)
        quote = 0;
      else if (quote == 0 && (*end == '\'' || *end == '"'))
        quote = *end;
    }
    if (quote != 0) {
      GUC_check_errdetail("A quoted text in kexla.constants has no closing quote.");
      goto refuse;
    }
    next = *end == ';' ? end + 1 : NULL;
    *end = '\0';
    while (isspace((unsigned char)*part)) ++part;
    if (*part != '\0') {
      name = part;
      if (!IsNameStart(*part)) {
        GUC_check_errdetail("\"%s\" does not start with a constant's name.", name);
        goto refuse;
      }
      while (IsNamePart(*part)) ++part;
      while (isspace((unsigned char)*part)) *part++ = '\0';
      if (part[0] != ':' || part[1] != '=') {
        GUC_check_errdetail("\"%s\" is not NAME := formula.", name);
        goto refuse;
      }
      *part = '\0';
      part += 2;
      while (isspace((unsigned char)*part)) ++part;
      if (*part == '\0') {
        GUC_check_errdetail("The constant %s has no formula.", name);
        goto refuse;
      }
      list->Names[list->Count] = name;
      list->Formulas[list->Count++] = part;
    }
    part = next;
  }
  return list;
refuse:
  free(list);
  return NULL;
}

static bool WasApplied(const char *Name) {
  int i;
  for (i = 0; i < AppliedCount; ++i)
    if (pg_strcasecmp(Applied[i], Name) == 0) return true;
  return false;
}

/* Checks everything the assignment will do, since an assign hook cannot fail. */
static bool CheckConstants(char **NewValue, void **Extra, GucSource Source) {
  TConstantList *list;
  int i, j;
  (void)Source;
  list = ParseConstants(*NewValue != NULL ? *NewValue : "");
  if (list == NULL) return false;
  for (i = 0; i < list->Count; ++i) {
    uint8_t type;
    int16 status;
    char message[256];
    for (j = 0; j < i; ++j) {
      if (pg_strcasecmp(list->Names[i], list->Names[j]) == 0) {
        GUC_check_errdetail("The constant %s is defined twice.", list->Names[i]);
        goto refuse;
      }
    }
    /* A free name is unknown to a formula; a taken one names a keyword, function or
     * constant that is not this setting's. */
    status = KXEVALEXPRESSION(list->Names[i], &type, NULL, 0);
    if (status != StatusUnknownIdentifier && !(status == StatusOk && WasApplied(list->Names[i]))) {
      GUC_check_errdetail("%s is already the name of a keyword, function or constant.",
                          list->Names[i]);
      goto refuse;
    }
    status = KXEVALEXPRESSION(list->Formulas[i], &type, NULL, 0);
    if (status != StatusOk) {
      KXGETERRORSTRING(status, message, sizeof message - 1);
      GUC_check_errdetail("The formula of %s fails: kexla error %d: %s.", list->Names[i], status,
                          message);
      goto refuse;
    }
  }
  *Extra = list;
  return true;
refuse:
  free(list);
  return false;
}

static void AssignConstants(const char *NewValue, void *Extra) {
  const TConstantList *list = Extra;
  int i;
  (void)NewValue;
  for (i = 0; i < AppliedCount; ++i) {
    KXFREECONSTANT(Applied[i]);
    free(Applied[i]);
  }
  free(Applied);
  Applied = NULL;
  AppliedCount = 0;
  if (list != NULL && list->Count > 0) {
    Applied = malloc(sizeof(char *) * list->Count);
    for (i = 0; Applied != NULL && i < list->Count; ++i) {
      if (KXPARSEADDCONSTANT(list->Names[i], list->Formulas[i]) != StatusOk) continue;
      Applied[AppliedCount] = strdup(list->Names[i]);
      if (Applied[AppliedCount] != NULL) ++AppliedCount;
    }
  }
  /* Compiled formulas hold copies of the old values. */
  CacheFlush();
}

void DefineConstantsSetting(void) {
  DefineCustomStringVariable(
      "kexla.constants", "Constants for Kexla formulas: NAME := formula; ...",
      "Each formula is evaluated once, when the setting takes effect.", &ConstantsText, "",
      PGC_USERSET, 0, CheckConstants, AssignConstants, NULL);
}

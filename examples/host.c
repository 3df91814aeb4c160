/* A small host of libkxeval: variables of its own, a variable it supplies through the
 * callbacks, and a function of its own, all used by one formula compiled once. */
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "kxeval.h"

/* DISCOUNT(amount [, percent]): the amount less a percentage, 10 % unless given. The
 * library has converted the arguments to the declared Float type already. */
static void Discount(uint8_t ArgCount, TExprValue *Args, TExprValue *Result, int16_t *Status,
                     int32_t UserData) {
  (void)UserData;
  double percent = ArgCount > 1 ? Args[1].Payload.Float : 10.0;
  if (percent < 0.0 || percent > 100.0) {
    *Status = 19; /* "Value out of range" becomes the evaluation's status */
    return;
  }
  Result->Type = KX_FLOAT;
  Result->Payload.Float = Args[0].Payload.Float * (1.0 - percent / 100.0);
}

/* TAXRATE lives in the host: the library asks for it by name when compiling and for its
 * value at every evaluation, so a change shows without compiling again. */
static double TaxRate = 0.20;
enum { TaxRateCookie = 1 };

static int16_t FindVariable(const char *Name, uint8_t *VarType, int32_t *Data,
                            int32_t CallbackData) {
  (void)CallbackData;
  if (strcasecmp(Name, "TAXRATE") != 0) return 5; /* "Unknown identifier" */
  *VarType = KX_FLOAT;
  *Data = TaxRateCookie;
  return 1;
}

static int16_t GetVariable(const char *Name, TExprValue *Value, int32_t Data,
                           int32_t CallbackData) {
  (void)Name;
  (void)CallbackData;
  if (Data != TaxRateCookie) return 12; /* "Missing variable" */
  memset(Value, 0, sizeof *Value);
  Value->Type = KX_FLOAT;
  Value->Payload.Float = TaxRate;
  return 1;
}

static int Fail(int32_t Handle, int16_t Status, const char *What) {
  char message[256];
  int16_t position = -1;
  KXGETERRORSTRING(Status, message, sizeof message - 1);
  if (Handle >= 0) KXGETERRORPOS(Handle, &position);
  fprintf(stderr, "%s: error %d: %s (position %d)\n", What, Status, message, position);
  return 1;
}

int main(void) {
  const char *formula = "DISCOUNT(PRICE * QTY, 15) * (1 + TAXRATE)";
  static const struct { double Price; int32_t Qty; } orders[] = {{9.5, 4}, {120.0, 1}};
  char text[256];
  int16_t status;

  int16_t id = KXREGISTERFUNCTION("DISCOUNT", KX_FLOAT, "ff", 1, &Discount);
  if (id < 9000) return Fail(-1, id, "KXREGISTERFUNCTION");

  int32_t h = KXINITEXPRESSION(0);
  if (h < 0) return Fail(-1, 50, "KXINITEXPRESSION");
  /* Own variables first: while a find callback is installed, it decides what is new. */
  KXADDVARIABLE(h, "PRICE", KX_FLOAT);
  KXADDVARIABLE(h, "QTY", KX_INTEGER);
  KXSETVARIABLECALLBACKS(h, &FindVariable, &GetVariable, NULL, 0);

  status = KXSETEXPRESSION(h, formula);
  if (status != 1) return Fail(h, status, formula);

  for (size_t i = 0; i < sizeof orders / sizeof orders[0]; ++i) {
    KXSETFLOATVARIABLE(h, "PRICE", orders[i].Price);
    KXSETINTEGERVARIABLE(h, "QTY", orders[i].Qty);
    status = KXEVALUATE(h, text, sizeof text - 1);
    if (status != 1) return Fail(h, status, formula);
    printf("%g x %d -> %s\n", orders[i].Price, orders[i].Qty, text);
  }

  TaxRate = 0.0;
  double total = 0.0;
  status = KXGETFLOATRESULT(h, &total);
  if (status != 1) return Fail(h, status, formula);
  printf("without tax -> %g\n", total);

  /* A compile error reports its status and the 1-based position in the text. */
  status = KXSETEXPRESSION(h, "PRICE * (QTY");
  int16_t position = -1;
  KXGETERRORPOS(h, &position);
  KXGETERRORSTRING(status, text, sizeof text - 1);
  printf("PRICE * (QTY -> error %d: %s, position %d\n", status, text, position);

  KXFREEEXPRESSION(h);
  KXUNREGISTERFUNCTION(id);
  return 0;
}

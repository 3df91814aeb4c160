/* Host functions written as a C host writes them. */
#include <string.h>

#include "kxeval.h"

/* HOSTSUM(a, b): the two Float arguments added. */
void HostSum(uint8_t ArgCount, TExprValue *Args, TExprValue *Result, int16_t *Status,
             int32_t UserData) {
  double sum = 0;
  (void)Status;
  (void)UserData;
  for (uint8_t i = 0; i < ArgCount; ++i) {
    double x;
    memcpy(&x, &Args[i].Payload.Float, sizeof x);
    sum += x;
  }
  memcpy(&Result->Payload.Float, &sum, sizeof sum);
}

/* PASS(x): its argument, whatever its type; a string is copied into a new library string. */
void HostPass(uint8_t ArgCount, TExprValue *Args, TExprValue *Result, int16_t *Status,
              int32_t UserData) {
  (void)ArgCount;
  (void)Status;
  (void)UserData;
  *Result = Args[0];
  Result->Flags = KX_OWNS_PAYLOAD;
  if (Args[0].Type == KX_STRING) Result->Payload.String = KXSTRINGFROMPAS(Args[0].Payload.String);
}

/* ECHOUSER(): the UserData of the calling handle. */
void HostEchoUser(uint8_t ArgCount, TExprValue *Args, TExprValue *Result, int16_t *Status,
                  int32_t UserData) {
  (void)ArgCount;
  (void)Args;
  (void)Status;
  memcpy(&Result->Payload.Integer, &UserData, sizeof UserData);
}

/* REFUSE(n): fails with the status n. */
void HostRefuse(uint8_t ArgCount, TExprValue *Args, TExprValue *Result, int16_t *Status,
                int32_t UserData) {
  int32_t code;
  (void)ArgCount;
  (void)Result;
  (void)UserData;
  memcpy(&code, &Args[0].Payload.Integer, sizeof code);
  *Status = (int16_t)code;
}

/* GARBAGE(): leaves a result of a type that does not exist. */
void HostGarbage(uint8_t ArgCount, TExprValue *Args, TExprValue *Result, int16_t *Status,
                 int32_t UserData) {
  (void)ArgCount;
  (void)Args;
  (void)Status;
  (void)UserData;
  memset(Result, 0xA5, sizeof *Result);
}

// The expression object behind every handle.
#pragma once

#include <cstdint>

#include "value/status.h"

namespace kx {

class TSession {
 public:
  explicit TSession(int32_t UserDataValue) : UserData(UserDataValue) {}
  virtual ~TSession() = default;
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  int32_t UserData;     // handed unchanged to every function the formulas call
  uint16_t Task = 0;    // the task that created the expression
  int16_t Status = StatusOk;  // of the last compilation or evaluation
  int16_t ErrorPos = -1;      // 1-based position of the last compile error, else -1
};

}  // namespace kx

// The clock functions on a pinned clock, and the date group's registration order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "functions/group_rows.h"
#include "resources/string_table.h"
#include "support/pinned_clock.h"
#include "value/status.h"

namespace kx {
namespace {

// Pins the clock for one test; every exit returns to the real one.
class TPinnedClock {
 public:
  explicit TPinnedClock(const TLocalDateTime& Fixed) { PinLocalDateTime(&Fixed); }
  ~TPinnedClock() { PinLocalDateTime(nullptr); }
};

constexpr uint16_t Now = 7070, TimeNow = 7112, Today = 7115;

double ClockValue(uint16_t Id) {
  const TCallResult r = CallBuiltin(DateTableRows(), Id, {});
  EXPECT_EQ(r.Status, StatusOk);
  EXPECT_EQ(r.Type, TValueType::Date);
  return r.Number;
}

TEST(ClockFunctions, ReadTheLocalClockToHundredths) {
  const TPinnedClock pin(TLocalDateTime{1995, 12, 25, 18, 30, 15, 47});
  const double time = (18 * 3600000.0 + 30 * 60000.0 + 15000.0 + 470.0) / 86400000.0;
  EXPECT_EQ(ClockValue(Today), 728652.0);
  EXPECT_EQ(ClockValue(TimeNow), time);
  EXPECT_EQ(ClockValue(Now), 728652.0 + time);
}

// Date and time come from one reading, so the last moment of a day stays on that day.
TEST(ClockFunctions, NowJustBeforeMidnightStaysOnItsDay) {
  const TPinnedClock pin(TLocalDateTime{9999, 12, 31, 23, 59, 59, 99});
  const double now = ClockValue(Now);
  EXPECT_EQ(std::trunc(now), 3652059.0);
  EXPECT_EQ(now, 3652059.0 + 86399990.0 / 86400000.0);
}

TEST(DateRows, RegisterInTheirFixedOrder) {
  const std::vector<std::string> expected = {
      "DATEVALUE", "DAY",       "MONTH",  "YEAR",   "MONTHNAME", "DAYNAME",  "WEEKDAY",
      "DATETOSTR", "DATE",      "DATEDIFF", "TIMEVALUE", "TIME", "HOUR",     "MINUTE",
      "SECOND",    "TIMETOSTR", "TODAY",  "TIMENOW", "NOW"};
  std::vector<std::string> names;
  for (const TBuiltinRow& row : DateTableRows()) names.emplace_back(ResourceText(row.Id));
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace kx

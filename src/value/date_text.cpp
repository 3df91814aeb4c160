// Dates and times as text, and text as dates and times, by the regional settings.
#include <cmath>
#include <string>

#include "platform/clock.h"
#include "platform/regional.h"
#include "value/ascii.h"
#include "value/calendar.h"
#include "value/conversions.h"
#include "value/status.h"

namespace kx {

namespace {

// The day count of X once the half millisecond is added, in extended precision as the
// date functions take values apart, so a text and DAY() never disagree near midnight;
// EInvalidOp beyond 32 bits.
int32_t DayCountOf(double X) { return SplitDate(X).DayCount; }

// Milliseconds of the day of X; a time before day 0 counts by its distance from midnight.
int32_t MillisecondsOf(double X) {
  const long double shifted = std::fabs(static_cast<long double>(X)) + HalfMillisecond;
  const long double fraction = shifted - std::trunc(shifted);
  const int32_t ms = static_cast<int32_t>(fraction * MillisecondsPerDay);
  return ms < MillisecondsPerDay ? ms : MillisecondsPerDay - 1;
}

void AppendNumber(std::string& Text, int32_t N, int Width) {
  std::string digits = std::to_string(N);
  if (static_cast<int>(digits.size()) < Width)
    Text.append(static_cast<std::size_t>(Width) - digits.size(), '0');
  Text += digits;
}

// Length of the run of the letter at Format[I], compared without case.
std::size_t RunLength(std::string_view Format, std::size_t I) {
  std::size_t n = 1;
  while (I + n < Format.size() && AsciiLower(Format[I + n]) == AsciiLower(Format[I])) ++n;
  return n;
}

bool StartsWithNoCase(std::string_view Text, std::string_view Prefix) {
  if (Text.size() < Prefix.size()) return false;
  for (std::size_t i = 0; i < Prefix.size(); ++i)
    if (AsciiLower(Text[i]) != AsciiLower(Prefix[i])) return false;
  return true;
}

// Copies a double-quoted literal of a format; returns the index after it.
std::size_t CopyQuoted(std::string_view Format, std::size_t I, std::string& Text) {
  std::size_t end = Format.find('"', I + 1);
  if (end == std::string_view::npos) end = Format.size();
  Text.append(Format.substr(I + 1, end - I - 1));
  return end < Format.size() ? end + 1 : end;
}

// Reads numbers, separators and blanks of a date or time text.
class TTextScanner {
 public:
  explicit TTextScanner(std::string_view Source) : Text(Source) {}
  void SkipBlanks() { while (Pos < Text.size() && Text[Pos] == ' ') ++Pos; }
  // Blanks, then one to four digits; a fifth digit spoils the number.
  bool Number(int32_t& Value) {
    SkipBlanks();
    std::size_t digits = 0;
    Value = 0;
    while (Pos < Text.size() && IsDigit(Text[Pos])) {
      if (++digits > 4) return false;
      Value = Value * 10 + (Text[Pos++] - '0');
    }
    return digits > 0;
  }
  // Blanks, then C; on a mismatch nothing is consumed.
  bool Separator(char C) {
    const std::size_t start = Pos;
    SkipBlanks();
    if (Pos < Text.size() && Text[Pos] == C) { ++Pos; return true; }
    Pos = start;
    return false;
  }
  bool AtEndAfterBlanks() { SkipBlanks(); return Pos == Text.size(); }
  std::string_view Rest() const { return Text.substr(Pos); }
  std::size_t Pos = 0;
 private:
  std::string_view Text;
};

enum class TDateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

TDateOrder OrderOf(std::string_view Format) {
  for (char c : Format) {
    switch (AsciiLower(c)) {
      case 'd': return TDateOrder::DayMonthYear;
      case 'y': return TDateOrder::YearMonthDay;
      case 'm': return TDateOrder::MonthDayYear;
      default: break;
    }
  }
  return TDateOrder::MonthDayYear;
}

// The date rule at the scanner's position; false when no valid date is there.
bool ScanDate(TTextScanner& Scanner, double& Result) {
  const TRegionalSettings& settings = RegionalSettings();
  int32_t n[3] = {0, 0, 0};
  if (!Scanner.Number(n[0]) || !Scanner.Separator(settings.DateSeparator) ||
      !Scanner.Number(n[1]))
    return false;
  int count = 2;
  if (Scanner.Separator(settings.DateSeparator)) {
    if (!Scanner.Number(n[2])) return false;
    count = 3;
  }
  const TDateOrder order = OrderOf(settings.ShortDateFormat);
  int32_t year = 0, month = 0, day = 0;
  if (count == 3) {
    switch (order) {
      case TDateOrder::MonthDayYear: month = n[0]; day = n[1]; year = n[2]; break;
      case TDateOrder::DayMonthYear: day = n[0]; month = n[1]; year = n[2]; break;
      case TDateOrder::YearMonthDay: year = n[0]; month = n[1]; day = n[2]; break;
    }
    if (year < 100) year += 1900;
  } else {
    if (order == TDateOrder::DayMonthYear) { day = n[0]; month = n[1]; }
    else { month = n[0]; day = n[1]; }
    year = LocalDateTime().Year;
  }
  return TryEncodeDate(year, month, day, Result);
}

bool MatchMarker(TTextScanner& Scanner, bool& Afternoon) {
  const TRegionalSettings& settings = RegionalSettings();
  const std::string_view candidates[4] = {settings.TimeAMString, "AM", settings.TimePMString,
                                          "PM"};
  Scanner.SkipBlanks();
  for (int i = 0; i < 4; ++i) {
    const std::string_view marker = candidates[i];
    if (marker.empty() || !StartsWithNoCase(Scanner.Rest(), marker)) continue;
    TTextScanner after = Scanner;
    after.Pos += marker.size();
    if (!after.AtEndAfterBlanks()) continue;
    Scanner = after;
    Afternoon = i >= 2;
    return true;
  }
  return false;
}

// The time rule over the rest of the text; false when it is no valid time.
bool ScanTime(TTextScanner& Scanner, double& Result) {
  const char separator = RegionalSettings().TimeSeparator;
  int32_t hour = 0, minute = 0, second = 0;
  if (!Scanner.Number(hour) || !Scanner.Separator(separator) || !Scanner.Number(minute))
    return false;
  if (Scanner.Separator(separator) && !Scanner.Number(second)) return false;
  bool afternoon = false;
  if (MatchMarker(Scanner, afternoon)) {
    if (hour < 1 || hour > 12) return false;
    if (hour == 12) hour = 0;
    if (afternoon) hour += 12;
  } else if (!Scanner.AtEndAfterBlanks()) {
    return false;
  }
  if (hour >= 24 || minute >= 60 || second >= 60) return false;
  Result = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0) / MillisecondsPerDay;
  return true;
}

}  // namespace

std::string ShortDateText(double X) {
  // 31 December 9999 is the last day with a text; later ones fail in every text form.
  constexpr int32_t LastDayWithText = 3652059;
  const int32_t dayCount = DayCountOf(X);
  if (dayCount > LastDayWithText) throw EInvalidOp();
  const TFullDate civil = FullDateOf(dayCount);
  const TRegionalSettings& settings = RegionalSettings();
  const std::string_view format = settings.ShortDateFormat;
  std::string text;
  for (std::size_t i = 0; i < format.size();) {
    const char c = AsciiLower(format[i]);
    if (c == 'd' || c == 'm' || c == 'y') {
      const std::size_t run = RunLength(format, i);
      if (c == 'y') {
        if (run <= 2) AppendNumber(text, civil.Year % 100, 2);
        else AppendNumber(text, civil.Year, 4);
      } else {
        AppendNumber(text, c == 'd' ? civil.Day : civil.Month, run >= 2 ? 2 : 1);
      }
      i += run;
    } else if (format[i] == '"') {
      i = CopyQuoted(format, i, text);
    } else {
      text += format[i] == '/' ? settings.DateSeparator : format[i];
      ++i;
    }
  }
  return text;
}

std::string LongTimeText(double X) {
  DayCountOf(X);  // refuses what has no day count, as dates do
  const int32_t ms = MillisecondsOf(X);
  const TRegionalSettings& settings = RegionalSettings();
  const std::string_view format = settings.LongTimeFormat;
  const bool twelveHour = format.find("AMPM") != std::string_view::npos ||
                          format.find("ampm") != std::string_view::npos;
  int32_t hour = ms / 3600000;
  const int32_t minute = ms / 60000 % 60;
  const int32_t second = ms / 1000 % 60;
  const bool afternoon = hour >= 12;
  if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
  std::string text;
  for (std::size_t i = 0; i < format.size();) {
    const char c = AsciiLower(format[i]);
    if (StartsWithNoCase(format.substr(i), "ampm")) {
      text += afternoon ? settings.TimePMString : settings.TimeAMString;
      i += 4;
    } else if (c == 'h' || c == 'm' || c == 'n' || c == 's') {
      const std::size_t run = RunLength(format, i);
      const int32_t part = c == 'h' ? hour : (c == 's' ? second : minute);
      AppendNumber(text, part, run >= 2 ? 2 : 1);
      i += run;
    } else if (format[i] == '"') {
      i = CopyQuoted(format, i, text);
    } else {
      text += format[i] == ':' ? settings.TimeSeparator : format[i];
      ++i;
    }
  }
  return text;
}

std::string DateToText(double X) {
  std::string text = ShortDateText(X);
  if (X - std::trunc(X) > 0) {
    text += ' ';
    text += LongTimeText(X);
  }
  return text;
}

bool ReadDate(std::string_view Text, double& Date) {
  TTextScanner scanner(Text);
  double date = 0;
  if (!ScanDate(scanner, date) || !scanner.AtEndAfterBlanks()) return false;
  Date = date;
  return true;
}

double TextToDate(std::string_view Text) {
  double date = 0;
  if (!ReadDate(Text, date)) throw EConvertError();
  return date;
}

double TextToTime(std::string_view Text) {
  TTextScanner scanner(Text);
  double time = 0;
  if (!ScanTime(scanner, time)) throw EConvertError();
  return time;
}

bool ReadDateTime(std::string_view Text, double& DateTime) {
  TTextScanner scanner(Text);
  double date = 0;
  if (!ScanDate(scanner, date)) return false;
  double time = 0;
  if (!scanner.AtEndAfterBlanks() && !ScanTime(scanner, time)) return false;
  DateTime = date + time;
  return true;
}

double TextToDateTime(std::string_view Text) {
  double dateTime = 0;
  if (!ReadDateTime(Text, dateTime)) throw EConvertError();
  return dateTime;
}

}  // namespace kx

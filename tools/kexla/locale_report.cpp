// --locale: the regional settings in effect, as the library's own text forms show them.
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "modes.h"

namespace kexla {

namespace {

// Evaluates a formula with no variables; empty text and the status on failure.
std::string Sample(const char* Formula, int16_t& Status) {
  uint8_t type = KX_NOVALUE;
  char buffer[256] = "";
  Status = KXEVALEXPRESSION(Formula, &type, buffer, sizeof buffer - 1);
  return Status == 1 ? buffer : "";
}

// Splits "04/07/2013" into its runs of digits and the text between them.
struct TRun {
  bool Digits;
  std::string Text;
};
std::vector<TRun> Runs(const std::string& Text) {
  std::vector<TRun> runs;
  for (char c : Text) {
    const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (runs.empty() || runs.back().Digits != digit) runs.push_back({digit, ""});
    runs.back().Text += c;
  }
  return runs;
}

// The sample date is 7 April 2013: each number names its field, its width the code's.
std::string DateFormat(const std::string& Shown) {
  std::string format;
  for (const TRun& run : Runs(Shown)) {
    if (!run.Digits) { format += run.Text; continue; }
    const int value = std::atoi(run.Text.c_str());
    const std::string::size_type width = run.Text.size();
    if (value == 4) format += std::string(width, 'm');
    else if (value == 7) format += std::string(width, 'd');
    else if (value == 13 || value == 2013) format += std::string(width, 'y');
    else format += run.Text;
  }
  return format;
}

// The samples are 09:07:08 and 21:07:08. The first fixes the widths, the second whether
// the clock runs to 24 hours; on a 12-hour clock the text after the seconds is the marker.
struct TTimeFormat {
  std::string Format;
  bool TwelveHour = false;
  std::string Morning, Afternoon;
};
std::string MarkerOf(const std::string& Shown) {
  const std::vector<TRun> runs = Runs(Shown);
  if (runs.empty() || runs.back().Digits) return {};
  std::string marker = runs.back().Text;
  const size_t first = marker.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : marker.substr(first);
}
TTimeFormat TimeFormat(const std::string& Morning, const std::string& Afternoon) {
  TTimeFormat out;
  out.TwelveHour = Afternoon.find("21") == std::string::npos;
  const char codes[] = {'h', 'm', 's'};
  int field = 0;
  for (const TRun& run : Runs(Morning)) {
    if (run.Digits && field < 3) out.Format += std::string(run.Text.size(), codes[field++]);
    else if (!run.Digits && field > 0 && field < 3) out.Format += run.Text;  // a separator
  }
  if (out.TwelveHour) {
    out.Morning = MarkerOf(Morning);
    out.Afternoon = MarkerOf(Afternoon);
    out.Format += " AM/PM";
  }
  return out;
}

// Which locale a category is in, and where its name comes from, by the POSIX rule the
// library follows. A named locale that is not installed leaves the C settings in force,
// and the report says so rather than claim the name.
std::string LocaleSource(const char* Category, int Mask) {
  for (const char* name : {"LC_ALL", Category, "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    const std::string source = std::string(value) + " (from " + name + ")";
    locale_t locale = newlocale(Mask, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
      return "C, since " + std::string(value) + " (from " + name + ") is not installed";
    freelocale(locale);
    return source;
  }
  return "C (nothing set)";
}

// The library reads its markers from the locale's AM and PM strings; a 24-hour clock never
// shows them, so they are read the same way here.
void LocaleMarkers(std::string& Morning, std::string& Afternoon) {
  Morning = "AM";
  Afternoon = "PM";
  locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return;
  const char* am = nl_langinfo_l(AM_STR, locale);
  const char* pm = nl_langinfo_l(PM_STR, locale);
  if (am != nullptr && *am != '\0') Morning = am;
  if (pm != nullptr && *pm != '\0') Afternoon = pm;
  freelocale(locale);
}

}  // namespace

int RunLocale() {
  int16_t numberStatus, dateStatus, morningStatus, afternoonStatus;
  const std::string number = Sample("0.25", numberStatus);
  const std::string date = Sample("DATETOSTR(DATE(4, 7, 2013))", dateStatus);
  const std::string morning = Sample("TIMETOSTR(TIME(9, 7, 8))", morningStatus);
  const std::string afternoon = Sample("TIMETOSTR(TIME(9, 7, 8) + 0.5)", afternoonStatus);
  if (numberStatus != 1 || dateStatus != 1 || morningStatus != 1 || afternoonStatus != 1) {
    TFailure failure;
    failure.Status = numberStatus != 1 ? numberStatus
                     : dateStatus != 1 ? dateStatus
                     : morningStatus != 1 ? morningStatus
                                          : afternoonStatus;
    failure.Context = "--locale";
    ReportFailure(failure);
    return ExitFailed;
  }
  const std::string separator = number.size() > 2 ? number.substr(1, number.size() - 3) : "?";
  std::string dateSeparator;
  for (const TRun& run : Runs(date))
    if (!run.Digits) { dateSeparator = run.Text; break; }
  TTimeFormat time = TimeFormat(morning, afternoon);
  std::string markerNote = "shown by the 12-hour clock";
  if (!time.TwelveHour) {
    LocaleMarkers(time.Morning, time.Afternoon);
    markerNote = "accepted in times; the 24-hour clock shows none";
  }
  std::printf("numbers:           %s\n", LocaleSource("LC_NUMERIC", LC_NUMERIC_MASK).c_str());
  std::printf("dates and times:   %s\n", LocaleSource("LC_TIME", LC_TIME_MASK).c_str());
  std::printf("decimal separator: %s    (0.25 reads %s)\n", separator.c_str(), number.c_str());
  std::printf("short date:        %s    (7 April 2013 reads %s)\n", DateFormat(date).c_str(),
              date.c_str());
  std::printf("date separator:    %s\n", dateSeparator.c_str());
  std::printf("long time:         %s    (09:07:08 reads %s, 21:07:08 reads %s)\n",
              time.Format.c_str(), morning.c_str(), afternoon.c_str());
  std::printf("markers:           %s / %s    (%s)\n", time.Morning.c_str(),
              time.Afternoon.c_str(), markerNote.c_str());
  return ExitOk;
}

}  // namespace kexla

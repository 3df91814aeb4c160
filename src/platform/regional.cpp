// The regional settings, mapped from the POSIX locale onto the short date and long time
// format codes. Anything that cannot be read keeps its default.
#include "platform/regional.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kx {

namespace {

// Built on first use, so start-up may run before the library's other initialisers.
TRegionalSettings& Current() {
  static TRegionalSettings settings;
  return settings;
}

// One printable ASCII character that is not a digit or a letter: anything else would be
// misread by the parsers as part of a number or a format code.
bool IsSeparator(char C) {
  const char lower = static_cast<char>(C | 0x20);
  return C > ' ' && C < 127 && !(C >= '0' && C <= '9') && !(lower >= 'a' && lower <= 'z');
}

// D_FMT ("%d.%m.%Y", "%m/%d/%y", "%F" ...) as the order of its fields and its separator.
// Fields are written with "/" standing for the date separator.
bool MapDateFormat(std::string_view Format, TRegionalSettings& Settings) {
  std::string mapped;
  char separator = 0;
  int fields = 0;
  for (std::size_t i = 0; i < Format.size(); ++i) {
    if (Format[i] != '%') {
      if (separator == 0 && fields > 0 && IsSeparator(Format[i])) separator = Format[i];
      continue;
    }
    if (++i == Format.size()) return false;
    char code = Format[i];
    if (code == 'E' || code == 'O' || code == '-' || code == '_' || code == '0') {
      if (++i == Format.size()) return false;  // modifiers and padding flags
      code = Format[i];
    }
    const char* field = nullptr;
    switch (code) {
      case 'd': field = "dd"; break;
      case 'e': field = "d"; break;
      case 'm': field = "mm"; break;
      case 'y': field = "yy"; break;
      case 'Y': field = "yyyy"; break;
      case 'D': return MapDateFormat("%m/%d/%y", Settings);
      case 'F': return MapDateFormat("%Y-%m-%d", Settings);
      default: return false;
    }
    if (fields > 0) mapped += '/';
    mapped += field;
    ++fields;
  }
  if (fields != 3) return false;
  Settings.ShortDateFormat = mapped;
  if (separator != 0) Settings.DateSeparator = separator;
  return true;
}

// T_FMT / T_FMT_AMPM as hours, minutes, seconds with ":" standing for the time separator,
// and "AMPM" where the marker goes.
bool MapTimeFormat(std::string_view Format, std::string_view AmPmFormat, int Depth,
                   TRegionalSettings& Settings) {
  if (Depth > 2) return false;
  std::string mapped;
  char separator = 0;
  bool twelveHour = false;
  bool marker = false;  // the format places the marker itself
  bool pendingBlank = false;
  for (std::size_t i = 0; i < Format.size(); ++i) {
    if (Format[i] != '%') {
      if (Format[i] == ' ') {
        pendingBlank = !mapped.empty();
      } else if (separator == 0 && !mapped.empty() && IsSeparator(Format[i])) {
        separator = Format[i];
      }
      continue;
    }
    if (++i == Format.size()) return false;
    char code = Format[i];
    if (code == 'E' || code == 'O' || code == '-' || code == '_' || code == '0') {
      if (++i == Format.size()) return false;
      code = Format[i];
    }
    switch (code) {
      case 'T': return MapTimeFormat("%H:%M:%S", AmPmFormat, Depth + 1, Settings);
      case 'R': return MapTimeFormat("%H:%M", AmPmFormat, Depth + 1, Settings);
      case 'r': return MapTimeFormat(AmPmFormat, AmPmFormat, Depth + 1, Settings);
      default: break;
    }
    const char* field = nullptr;
    switch (code) {
      case 'H': field = "hh"; break;
      case 'k': field = "h"; break;
      case 'I': field = "hh"; twelveHour = true; break;
      case 'l': field = "h"; twelveHour = true; break;
      case 'M': field = "mm"; break;
      case 'S': field = "ss"; break;
      case 'p': case 'P': field = "AMPM"; marker = true; break;
      default: return false;
    }
    const bool isMarker = field[0] == 'A';
    if (!mapped.empty()) {
      if (pendingBlank) {
        mapped += ' ';
      } else if (!isMarker) {
        mapped += ':';
      }
    }
    pendingBlank = false;
    mapped += field;
  }
  if (mapped.find('h') == std::string::npos || mapped.find("mm") == std::string::npos)
    return false;
  if (twelveHour && !marker) mapped += " AMPM";
  Settings.LongTimeFormat = mapped;
  if (separator != 0) Settings.TimeSeparator = separator;
  return true;
}

// A marker text, or nothing: markers must be non-empty to be told apart from no marker.
void TakeMarker(const char* Text, std::string& Marker) {
  if (Text != nullptr && Text[0] != '\0' && std::strlen(Text) <= 20) Marker = Text;
}

// The C and POSIX locales keep the defaults: their formats would otherwise map to
// zero-padded fields the defaults do not have.
bool IsPlainLocale(const char* Category) {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", Category, "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && name[0] != '\0') break;
    name = nullptr;
  }
  if (name == nullptr) return true;
  const std::string_view text(name);
  return text == "C" || text == "POSIX" || text.substr(0, 2) == "C.";
}

}  // namespace

const TRegionalSettings& RegionalSettings() { return Current(); }

void SetRegionalSettings(const TRegionalSettings& Settings) { Current() = Settings; }

TRegionalSettings ReadRegionalSettings() {
  TRegionalSettings settings;
  // Each category on its own, so one unreadable category leaves the other in force.
  const locale_t none = static_cast<locale_t>(0);
  locale_t numericLocale =
      IsPlainLocale("LC_NUMERIC") ? none : newlocale(LC_NUMERIC_MASK, "", none);
  if (numericLocale != none) {
    const char* radix = nl_langinfo_l(RADIXCHAR, numericLocale);
    if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0' && IsSeparator(radix[0]))
      settings.DecimalSeparator = radix[0];
    freelocale(numericLocale);
  }
  locale_t timeLocale = IsPlainLocale("LC_TIME") ? none : newlocale(LC_TIME_MASK, "", none);
  if (timeLocale != none) {
    const char* dateFormat = nl_langinfo_l(D_FMT, timeLocale);
    const char* timeFormat = nl_langinfo_l(T_FMT, timeLocale);
    const char* ampmFormat = nl_langinfo_l(T_FMT_AMPM, timeLocale);
    if (dateFormat != nullptr) {
      TRegionalSettings mapped = settings;
      if (MapDateFormat(dateFormat, mapped)) {
        settings.ShortDateFormat = mapped.ShortDateFormat;
        settings.DateSeparator = mapped.DateSeparator;
      }
    }
    if (timeFormat != nullptr) {
      TRegionalSettings mapped = settings;
      if (MapTimeFormat(timeFormat, ampmFormat != nullptr ? ampmFormat : "", 0, mapped)) {
        settings.LongTimeFormat = mapped.LongTimeFormat;
        settings.TimeSeparator = mapped.TimeSeparator;
      }
    }
    TakeMarker(nl_langinfo_l(AM_STR, timeLocale), settings.TimeAMString);
    TakeMarker(nl_langinfo_l(PM_STR, timeLocale), settings.TimePMString);
    freelocale(timeLocale);
  }
  return settings;
}

}  // namespace kx

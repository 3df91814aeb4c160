// The regional settings, read once at start-up from the process's locale environment
// without changing the process's own locale.
#pragma once

#include <string>

namespace kx {

struct TRegionalSettings {
  char DecimalSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "m/d/yy";  // codes d, dd, m, mm, yy, yyyy
  std::string LongTimeFormat = "hh:mm:ss"; // codes h, hh, mm, ss and AMPM for the marker
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
};

// The settings in effect; tests may replace them through SetRegionalSettings.
const TRegionalSettings& RegionalSettings();
void SetRegionalSettings(const TRegionalSettings& Settings);
// Reads LC_ALL / LC_NUMERIC / LC_TIME / LANG; unreadable settings give the defaults.
TRegionalSettings ReadRegionalSettings();

}  // namespace kx

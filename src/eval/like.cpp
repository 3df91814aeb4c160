// LIKE: file-name style wildcards, where "." separates a name from its extension.
#include "eval/operators.h"

namespace kx {

bool LikeMatch(std::string_view Text, std::string_view Pattern) {
  std::size_t i = 0;  // in Pattern
  std::size_t j = 0;  // in Text; "?" may carry it past the end
  while (i < Pattern.size()) {
    const char p = Pattern[i];
    if (p == '*') {
      // Whatever follows "*" up to the next "." of the pattern is passed over.
      while (i < Pattern.size() && Pattern[i] != '.') ++i;
      while (j < Text.size() && Text[j] != '.') ++j;
    } else if (p == '?') {
      ++i;
      ++j;
    } else if (p == '.') {
      if (j < Text.size()) {
        if (Text[j] != '.') return false;
        ++j;
      }
      ++i;
    } else {
      if (j >= Text.size() || Text[j] != p) return false;
      ++i;
      ++j;
    }
  }
  return j >= Text.size();
}

}  // namespace kx

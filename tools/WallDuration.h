#pragma once

#include <chrono>
#include <optional>
#include <string>

// A wall-clock duration as the runner's options take it: whole seconds ("5400") or whole counts
// of hours, minutes and seconds, in that order and each at most once ("5400s", "90m", "1h30m",
// "2h", "1h30m15s"). Anything else ("1h30", "30m1h", "1.5h", "-5", "1h1h") could be read more
// than one way and is refused.
class WallDuration {
 public:
  // The accepted forms, for messages.
  static const char* const kForms;
  // The longest duration accepted: a hundred years.
  static constexpr long long kMaxSeconds = 100LL * 365 * 24 * 3600;

  // nullopt for a text of none of the forms, for 0 and above kMaxSeconds.
  static std::optional<std::chrono::seconds> parse(const std::string& text);
};

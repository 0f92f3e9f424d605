#pragma once
// A cell value as a reader gives it before cleaning: null, text, a whole number, a truth value, a double, or
// a date-time, time or duration of a workbook. Plain value types; a RawValue owns its text.
#include <cstdint>
#include <string>
#include <variant>

struct DateTime {
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, microsecond = 0;
};
struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, microsecond = 0;
};
// A signed length of time, kept normalised: 0 <= seconds < 86400 and 0 <= microseconds < 1000000,
// so minus one hour is days = -1, seconds = 82800.
struct Duration {
  int64_t days = 0;
  int64_t seconds = 0;
  int64_t microseconds = 0;
};

// A raw cell value. Construct texts as std::string explicitly: a bare string literal would pick bool.
using RawValue = std::variant<std::monostate, std::string, int64_t, bool, double, DateTime, TimeOfDay, Duration>;

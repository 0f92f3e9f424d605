#pragma once
// The rules by which raw values from a data file become header texts and cell values.
// Stateless: every operation is static and pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

class DataCleaner {
 public:
  // The value's text form; the empty text for null.
  static std::string text_form(const RawValue& value);

  static std::string clean_header(const RawValue& value);
  static std::optional<std::string> clean_value(const RawValue& value, bool empty_as_none = true);
  // Throws std::domain_error for an infinite or not-a-number double.
  static std::optional<std::string> clean_numeric_string(const RawValue& value);

  // The same rules for a text value, without copying it: the readers' hot path.
  static std::string_view clean_header_text(std::string_view text);
  static std::optional<std::string_view> clean_value_text(std::string_view text, bool empty_as_none = true);
};

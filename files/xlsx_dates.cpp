/*
 * Turns workbook date values into calendar values. serial_value reads a numeric cell serial in the
 * 1900 or 1904 system according to its NumberKind, and iso_value reads an ISO 8601 text: a date, a
 * date-time, a time of day or a duration. Each returns the number or the text unchanged when the
 * value is non-finite, malformed or outside the years 1 to 9999. Dates pass through day counts
 * since 1970-01-01; times are split from whole milliseconds for serials and from microseconds for
 * texts.
 */
#include "files/xlsx_dates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr int64_t kMillisecondsPerDay = 86'400'000;
constexpr int64_t kMicrosecondsPerDay = 86'400'000'000;
constexpr double kLastSerial = 2958466.0;   // 10000-01-01 in the 1900 system
constexpr double kFirstSerial = -700000.0;  // before 0001-01-01 in both systems; the year is checked after
// Durations of this many days or more stay numbers; 1e8 days is 8.64e18 microseconds, which still
// fits in int64_t.
constexpr double kLongestDurationDays = 1e8;

struct CivilDate {
  int year, month, day;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
int64_t days_from_civil(int y, int m, int d) {
  // January and February are counted at the end of the previous year, so a leap day is the last
  // day of its counted year.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

// Rounds toward minus infinity where C++ division truncates: floor_div(-7, 2) is -4, not -3.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The calendar date of a whole serial day of the 1900 system (serial >= 1).
CivilDate date_1900(int64_t serial_day) {
  static const int64_t kDay0 = days_from_civil(1899, 12, 31);
  // Serial 1 gives 1899-12-31 + 1 = 1900-01-01 and serial 59 gives 1900-02-28; from 61 on one day
  // is taken back, so 61 gives 1900-03-01.
  if (serial_day < 60) return civil_from_days(kDay0 + serial_day);
  if (serial_day == 60) return {1900, 2, 28};  // the 29 February that the 1900 system counts but never was
  return civil_from_days(kDay0 + serial_day - 1);
}

CivilDate date_1904(int64_t serial_day) {
  static const int64_t kDay0 = days_from_civil(1904, 1, 1);
  return civil_from_days(kDay0 + serial_day);
}

TimeOfDay time_of_day(double fraction) {
  // The clamp keeps a fraction that rounds up to a whole day at 23:59:59.999999 instead of 24:00.
  const int64_t us = std::min<int64_t>(std::llround(fraction * kMicrosecondsPerDay), kMicrosecondsPerDay - 1);
  const int64_t seconds = us / 1'000'000;
  return {static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
          static_cast<int>(us % 1'000'000)};
}

// The calendar date of a negative whole serial day. LibreOffice writes dates before 1900 that way,
// counting back from the day it calls serial 0, 1899-12-30; before 1904 the count starts at 1904-01-01.
CivilDate date_before_epoch(int64_t serial_day, bool date1904) {
  static const int64_t kLibreOfficeDay0 = days_from_civil(1899, 12, 30);
  return date1904 ? date_1904(serial_day) : civil_from_days(kLibreOfficeDay0 + serial_day);
}

DateTime date_time(double serial, bool date1904) {
  // Rounding to whole milliseconds first lets a serial just short of midnight carry into the next
  // day. Example: 1.5 gives 129,600,000 ms, day 1 and 43,200,000 ms, that is 1900-01-01 12:00.
  const int64_t total_ms = std::llround(serial * kMillisecondsPerDay);
  const int64_t day = floor_div(total_ms, kMillisecondsPerDay);
  const int64_t ms = total_ms - day * kMillisecondsPerDay;
  // Example: -0.25 gives -21,600,000 ms, floor_div gives day -1 and 64,800,000 ms remain, so the
  // result is 1899-12-29 18:00.
  const CivilDate date = serial < 0 ? date_before_epoch(day, date1904) : date1904 ? date_1904(day) : date_1900(day);
  const int64_t seconds = ms / 1000;
  return {date.year,
          date.month,
          date.day,
          static_cast<int>(seconds / 3600),
          static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60),
          static_cast<int>(ms % 1000 * 1000)};
}

// ---- ISO 8601 texts

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads from 1 to max_digits decimal digits at the start of s.
std::optional<uint64_t> take_number(std::string_view& s, size_t max_digits) {
  size_t n = 0;
  uint64_t v = 0;
  for (; n < s.size() && n < max_digits && is_digit(s[n]); ++n) v = v * 10 + static_cast<uint64_t>(s[n] - '0');
  // A digit past max_digits rejects the number: "12345" with a limit of 4 fails, while "2024-"
  // gives 2024.
  if (n == 0 || (n < s.size() && is_digit(s[n]))) return std::nullopt;
  s.remove_prefix(n);
  return v;
}

bool take(std::string_view& s, char c) {
  if (s.empty() || s[0] != c) return false;
  s.remove_prefix(1);
  return true;
}

// The microseconds of a decimal fraction whose point has been read: half a microsecond and up rounds up, so
// the result may be a whole second (1,000,000).
int64_t take_fraction(std::string_view& s) {
  int64_t us = 0;
  size_t n = 0;
  for (; n < s.size() && is_digit(s[n]); ++n)
    if (n < 6) us = us * 10 + (s[n] - '0');
  // Only the seventh digit decides rounding: "1234567" gives 123457 and "9999995" gives 1,000,000.
  // A short fraction is scaled up, so "5" gives 500000.
  const bool round_up = n > 6 && s[6] >= '5';
  for (size_t k = n; k < 6; ++k) us *= 10;
  s.remove_prefix(n);
  return us + (round_up ? 1 : 0);
}

// hh:mm[:ss[.fraction]] as microseconds since midnight, up to a whole day when the fraction carries.
std::optional<int64_t> take_clock(std::string_view& s) {
  const auto hour = take_number(s, 2);
  if (!hour || *hour > 23 || !take(s, ':')) return std::nullopt;
  const auto minute = take_number(s, 2);
  if (!minute || *minute > 59) return std::nullopt;
  int64_t us = static_cast<int64_t>(*hour * 3600 + *minute * 60) * 1'000'000;
  if (take(s, ':')) {
    const auto second = take_number(s, 2);
    if (!second || *second > 59) return std::nullopt;
    us += static_cast<int64_t>(*second) * 1'000'000;
    // A fraction is read only after seconds, with either '.' or ',' as its mark.
    if (take(s, '.') || take(s, ',')) us += take_fraction(s);
  }
  return us;
}

TimeOfDay clock_time(int64_t us) {
  // Example: "23:59:59.9999995" rounds to a whole day and shows as 23:59:59.999999.
  us = std::min(us, kMicrosecondsPerDay - 1);  // as a time-of-day serial is
  const int64_t seconds = us / 1'000'000;
  return {static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
          static_cast<int>(us % 1'000'000)};
}

Duration normalised_duration(int64_t us) {
  // The remainder is never negative: -1 µs becomes -1 day plus 86,399 s and 999,999 µs.
  const int64_t whole_days = floor_div(us, kMicrosecondsPerDay);
  const int64_t rest = us - whole_days * kMicrosecondsPerDay;
  return {whole_days, rest / 1'000'000, rest % 1'000'000};
}

// P[nW][nD][T[nH][nM][n[.f]S]], with an optional leading "-". Years and months have no fixed length: a
// duration that counts them is no duration here.
std::optional<Duration> iso_duration(std::string_view s) {
  const bool negative = take(s, '-');
  // Both "P" and "-P" with nothing after them are refused.
  if (!take(s, 'P') || s.empty()) return std::nullopt;
  static constexpr uint64_t kLongest = static_cast<uint64_t>(kLongestDurationDays) * kMicrosecondsPerDay;
  uint64_t us = 0;
  bool in_time = false;
  bool any = false;
  while (!s.empty()) {
    if (!in_time && take(s, 'T')) {
      in_time = true;
      continue;
    }
    const auto n = take_number(s, 15);
    if (!n) return std::nullopt;
    any = true;
    uint64_t fraction = 0;
    // A fraction must be followed directly by 'S', so "PT1.5M" is refused.
    if (in_time && (take(s, '.') || take(s, ','))) {
      fraction = static_cast<uint64_t>(take_fraction(s));
      if (s.empty() || s[0] != 'S') return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    const char unit = s[0];
    s.remove_prefix(1);
    uint64_t unit_us = 0;
    // Zero years or months, as in "P0Y0M3D", are skipped; any other count of them reaches the last
    // branch and is refused. Within the time part, 'M' means minutes.
    if (!in_time && (unit == 'Y' || unit == 'M') && *n == 0) continue;
    if (!in_time && unit == 'W')
      unit_us = 7 * kMicrosecondsPerDay;
    else if (!in_time && unit == 'D')
      unit_us = kMicrosecondsPerDay;
    else if (in_time && unit == 'H')
      unit_us = 3'600'000'000;
    else if (in_time && unit == 'M')
      unit_us = 60'000'000;
    else if (in_time && unit == 'S')
      unit_us = 1'000'000;
    else
      return std::nullopt;
    // Tested by division first, so n * unit_us cannot overflow.
    if (*n > kLongest / unit_us) return std::nullopt;
    us += *n * unit_us + fraction;
    // This also keeps the total within int64_t for the cast below. Example: "P1DT2H" gives
    // 86,400,000,000 + 7,200,000,000 µs.
    if (us >= kLongest) return std::nullopt;
  }
  // Refuses "PT", which names no unit.
  if (!any) return std::nullopt;
  const int64_t signed_us = static_cast<int64_t>(us);
  return normalised_duration(negative ? -signed_us : signed_us);
}

// YYYY-MM-DD[(T| )hh:mm[:ss[.fraction]]][Z], or a time of day alone.
RawValue iso_moment(std::string_view s, NumberKind kind, bool date1904) {
  std::string_view rest = s;
  const auto at_end = [&] { return rest.empty() || rest == "Z"; };
  // No '-' but a ':' marks a time of day alone, such as "13:45:00".
  if (s.find('-') == std::string_view::npos && s.find(':') != std::string_view::npos) {
    const auto us = take_clock(rest);
    if (!us || !at_end()) return std::string(s);
    return clock_time(*us);
  }
  const auto year = take_number(rest, 4);
  // The year has one to four digits and is not 0, so a year of five digits falls back to the text.
  if (!year || *year == 0 || !take(rest, '-')) return std::string(s);
  const auto month = take_number(rest, 2);
  if (!month || *month < 1 || *month > 12 || !take(rest, '-')) return std::string(s);
  const auto day = take_number(rest, 2);
  const int y = static_cast<int>(*year), m = static_cast<int>(*month);
  if (!day) return std::string(s);
  int d = static_cast<int>(*day);
  // The 1900 system counts a 1900-02-29, so that date is accepted and shown as 1900-02-28, just as
  // date_1900 shows serial 60.
  if (!date1904 && y == 1900 && m == 2 && d == 29) d = 28;  // serial 60, the day the 1900 system invents
  if (d < 1 || d > days_in_month(y, m)) return std::string(s);
  int64_t us = 0;
  if (take(rest, 'T') || take(rest, ' ')) {
    const auto clock = take_clock(rest);
    if (!clock) return std::string(s);
    us = *clock;
  }
  if (!at_end()) return std::string(s);
  int64_t civil_day = days_from_civil(y, m, d);
  // A fraction that rounded up to a whole day moves to 00:00 of the next day.
  if (us == kMicrosecondsPerDay) {
    ++civil_day;
    us = 0;
  }
  // Serials from 0 up to 1 fall on the system's day 0 and give their time of day, save 1904 date-times.
  static const int64_t kDay0Of1900 = days_from_civil(1899, 12, 31);
  static const int64_t kDay0Of1904 = days_from_civil(1904, 1, 1);
  // In the 1900 system "1899-12-31T06:00" comes back as the time 06:00 alone; in the 1904 system
  // "1904-01-01T06:00" does so only for kTime and otherwise stays a date-time.
  if (civil_day == (date1904 ? kDay0Of1904 : kDay0Of1900) && !(date1904 && kind != NumberKind::kTime))
    return clock_time(us);
  const CivilDate date = civil_from_days(civil_day);
  // The carry above can push 9999-12-31 into year 10000.
  if (date.year > 9999) return std::string(s);
  const int64_t seconds = us / 1'000'000;
  return DateTime{date.year,
                  date.month,
                  date.day,
                  static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60),
                  static_cast<int>(us % 1'000'000)};
}

Duration duration(double days) { return normalised_duration(std::llround(days * kMicrosecondsPerDay)); }

}  // namespace

RawValue serial_value(double serial, NumberKind kind, bool date1904) {
  // Infinities and NaN, and any serial of kind kNumber, are returned unchanged.
  if (!std::isfinite(serial) || kind == NumberKind::kNumber) return serial;
  if (kind == NumberKind::kDuration) {
    if (std::fabs(serial) >= kLongestDurationDays) return serial;
    return duration(serial);
  }
  // Only kDateTime accepts negative serials, read with date_before_epoch.
  if (serial < 0 && kind != NumberKind::kDateTime) return serial;
  if (serial < kFirstSerial || serial >= kLastSerial - (date1904 ? 1462 : 0)) return serial;
  // Serials from 0 up to 1 are a time of day alone, except 1904 date-times, which keep day 0 as
  // 1904-01-01.
  const bool has_date = serial >= 1 || serial < 0 || (date1904 && kind == NumberKind::kDateTime);
  if (!has_date) return time_of_day(serial);
  const DateTime value = date_time(serial, date1904);
  // The range test above is coarse; the year is what finally keeps values within 1 to 9999.
  if (value.year > 9999 || value.year < 1) return serial;
  return value;
}

RawValue iso_value(std::string_view text, NumberKind kind, bool date1904) {
  // A text that starts as a duration is never read as a moment: if it fails as a duration it stays
  // text.
  if (text.starts_with('P') || text.starts_with("-P")) {
    if (const auto d = iso_duration(text)) return *d;
    return std::string(text);
  }
  return iso_moment(text, kind, date1904);
}

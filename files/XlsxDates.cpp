/*
 * Converts a serial from a date, time or duration format into calendar fields. The serial is
 * rounded to whole milliseconds or microseconds, then split by floor division into a whole day and
 * the rest of that day. The day becomes a proleptic Gregorian date through a days-since-1970
 * count, using the 1900 rule, the 1904 rule or the count back for negative serials. serial_value
 * picks the conversion and returns the double unchanged whenever the result falls outside years 1
 * to 9999.
 */
#include "files/XlsxDates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int64_t kMillisecondsPerDay = 86'400'000;
constexpr int64_t kMicrosecondsPerDay = 86'400'000'000;
constexpr double kLastSerial = 2958466.0;  // 10000-01-01 in the 1900 system
constexpr double kFirstSerial = -700000.0;  // before 0001-01-01 in both systems; the year is checked after
constexpr double kLongestDurationDays = 1e8;

struct CivilDate {
  int year, month, day;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
int64_t days_from_civil(int y, int m, int d) {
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

// Rounds toward minus infinity, where / truncates toward zero: floor_div(-7, 2) is -3 - 1 = -4, so
// the rest of a negative serial's day is never negative.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The calendar date of a whole serial day of the 1900 system (serial >= 1).
CivilDate date_1900(int64_t serial_day) {
  static const int64_t kDay0 = days_from_civil(1899, 12, 31);
  // Serial 59 is kDay0 + 59, 1900-02-28; from serial 61 on, one day is taken off, so 61 gives
  // 1900-03-01.
  if (serial_day < 60) return civil_from_days(kDay0 + serial_day);
  if (serial_day == 60) return {1900, 2, 28};  // the 29 February that the 1900 system counts but never was
  return civil_from_days(kDay0 + serial_day - 1);
}

CivilDate date_1904(int64_t serial_day) {
  static const int64_t kDay0 = days_from_civil(1904, 1, 1);
  return civil_from_days(kDay0 + serial_day);
}

TimeOfDay time_of_day(double fraction) {
  // The clamp keeps a fraction that rounds up to a whole day, such as 0.9999999999, at
  // 23:59:59.999999 instead of an hour of 24.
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
  const int64_t total_ms = std::llround(serial * kMillisecondsPerDay);
  // Rounding comes before the split, so 1.9999999999 becomes day 2 at 00:00. Serial -1.25 gives
  // day -2 and 64,800,000 ms, which is 18:00.
  const int64_t day = floor_div(total_ms, kMillisecondsPerDay);
  const int64_t ms = total_ms - day * kMillisecondsPerDay;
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

Duration duration(double days) {
  const int64_t us = std::llround(days * kMicrosecondsPerDay);
  // The rest is never negative: -0.25 days gives whole day -1 plus 64,800 seconds.
  const int64_t whole_days = floor_div(us, kMicrosecondsPerDay);
  const int64_t rest = us - whole_days * kMicrosecondsPerDay;
  return {whole_days, rest / 1'000'000, rest % 1'000'000};
}

}  // namespace

RawValue serial_value(double serial, NumberKind kind, bool date1904) {
  if (!std::isfinite(serial) || kind == NumberKind::kNumber) return serial;
  if (kind == NumberKind::kDuration) {
    // Below 1e8 days the microsecond count stays under 8.64e18, within int64, so llround cannot
    // overflow.
    if (std::fabs(serial) >= kLongestDurationDays) return serial;
    return duration(serial);
  }
  // Only a date-time may count back before the epoch.
  if (serial < 0 && kind != NumberKind::kDateTime) return serial;
  if (serial < kFirstSerial || serial >= kLastSerial - (date1904 ? 1462 : 0)) return serial;
  // In the 1900 system a serial from 0 up to 1 has no date for either kind. In the 1904 system a
  // date-time at 0.5 is 1904-01-01 12:00, while a time at 0.5 stays a time of day. A time serial
  // of 1 or more also gets a date.
  const bool has_date = serial >= 1 || serial < 0 || (date1904 && kind == NumberKind::kDateTime);
  if (!has_date) return time_of_day(serial);
  const DateTime value = date_time(serial, date1904);
  // kFirstSerial is looser than year 1, so the year is checked on the result.
  if (value.year > 9999 || value.year < 1) return serial;
  return value;
}

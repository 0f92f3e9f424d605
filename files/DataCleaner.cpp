/*
 * Turns the raw values read from a data file into texts: a std::visit over the variant picks one
 * formatter per kind, and the header and cell rules then trim what comes out. A double takes the
 * shortest digits that read back to the same value. It is written in plain decimal when its
 * decimal exponent lies from -4 to 15, and with an exponent otherwise. Nothing is kept between
 * calls.
 */
#include "files/DataCleaner.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "common/text.h"

namespace {

// Below 1e-4 and from 1e16 on, a double is written with an exponent.
constexpr int kSmallestPlainExponent = -4;
// For example, 1e16 has exponent 16 and is written "1e+16", while 9999999999999998.0 has exponent
// 15 and stays plain.
constexpr int kFirstExponentFormExponent = 16;

// Splits the shortest scientific form "d.ddde±XX" into its digits and decimal exponent.
struct ShortestDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

ShortestDigits shortest_digits(double d) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
  const std::string_view s(buffer, result.ptr - buffer);
  ShortestDigits out;
  size_t i = 0;
  if (s[i] == '-') {
    out.negative = true;
    ++i;
  }
  const size_t e = s.find('e');
  for (; i < e; ++i)
    if (s[i] != '.') out.digits.push_back(s[i]);
  // The '+' is stepped over because from_chars takes no leading plus sign; a '-' is kept and read
  // as part of the number.
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), out.exponent);
  return out;
}

std::string exponent_form(double d) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
  return std::string(buffer, result.ptr);
}

// Plain decimal form of the shortest digits, always with at least one digit after the point.
std::string plain_form(const ShortestDigits& p) {
  std::string out = p.negative ? "-" : "";
  const int n = static_cast<int>(p.digits.size());
  // With digits "12345" and exponent 3, whole is 4 and the result is "1234.5". Digits "5" with
  // exponent 2 pad to "500.0". Digits "12" with exponent -3 give "0.0012".
  if (p.exponent >= 0) {
    const int whole = p.exponent + 1;
    if (n <= whole) {
      out += p.digits;
      out.append(whole - n, '0');
      out += ".0";
    } else {
      out.append(p.digits, 0, whole);
      out += '.';
      out.append(p.digits, whole);
    }
  } else {
    out += "0.";
    out.append(-p.exponent - 1, '0');
    out += p.digits;
  }
  return out;
}

std::string double_text(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  const ShortestDigits p = shortest_digits(d);
  // Zero always stays plain: digits "0" and exponent 0 give "0.0", or "-0.0" for negative zero.
  if (d != 0 && (p.exponent < kSmallestPlainExponent || p.exponent >= kFirstExponentFormExponent))
    return exponent_form(d);
  return plain_form(p);
}

// Pads to at least two digits; a wider value is written whole.
std::string two_digits(int64_t v) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(v));
  return buffer;
}

// A time with no microseconds has no fraction; otherwise there are always six digits after the
// point.
std::string microsecond_suffix(int64_t microsecond) {
  if (microsecond == 0) return "";
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(microsecond));
  return buffer;
}

std::string clock_text(int64_t hour, int64_t minute, int64_t second, int64_t microsecond) {
  return two_digits(hour) + ":" + two_digits(minute) + ":" + two_digits(second) + microsecond_suffix(microsecond);
}

std::string date_time_text(const DateTime& v) {
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d ", v.year, v.month, v.day);
  return date + clock_text(v.hour, v.minute, v.second, v.microsecond);
}

// Hours are not padded and may pass 23. For example, days -1 and seconds 3661 give "-1 day,
// 1:01:01".
std::string duration_text(const Duration& v) {
  std::string out;
  if (v.days != 0) out = std::to_string(v.days) + (v.days == 1 || v.days == -1 ? " day, " : " days, ");
  out += std::to_string(v.seconds / 3600) + ":" + two_digits(v.seconds / 60 % 60) + ":" + two_digits(v.seconds % 60);
  return out + microsecond_suffix(v.microseconds);
}

// The exact decimal digits of a finite whole double, however large; negative zero is written "0".
std::string whole_double_digits(double d) {
  if (d == 0) return "0";
  char buffer[std::numeric_limits<double>::max_exponent10 + 3];  // sign, 309 digits, and one to spare
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, 0);
  return std::string(buffer, written.ptr);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang before 17 builds the fuzz targets).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string DataCleaner::text_form(const RawValue& value) {
  return std::visit(Overloaded{
                        [](std::monostate) { return std::string(); },
                        [](const std::string& s) { return s; },
                        [](int64_t v) { return std::to_string(v); },
                        [](bool v) { return std::string(v ? "True" : "False"); },
                        [](double v) { return double_text(v); },
                        [](const DateTime& v) { return date_time_text(v); },
                        [](const TimeOfDay& v) { return clock_text(v.hour, v.minute, v.second, v.microsecond); },
                        [](const Duration& v) { return duration_text(v); },
                    },
                    value);
}

std::string DataCleaner::clean_header(const RawValue& value) {
  // A text goes straight to the header rule without passing through text_form's copy.
  if (std::holds_alternative<std::string>(value)) return std::string(clean_header_text(std::get<std::string>(value)));
  return std::string(clean_header_text(text_form(value)));
}

std::optional<std::string> DataCleaner::clean_numeric_string(const RawValue& value) {
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  if (const double* d = std::get_if<double>(&value)) {
    if (!std::isfinite(*d)) throw std::domain_error("o número " + double_text(*d) + " não tem forma inteira");
    // A whole double drops its fraction and exponent: 3.0 gives "3" and 1e20 gives its 21 digits.
    // Any other finite double, such as 2.5, keeps double_text's form.
    if (*d == std::trunc(*d)) return whole_double_digits(*d);
    return double_text(*d);
  }
  if (const std::string* s = std::get_if<std::string>(&value)) return std::string(text::trim(*s));
  return std::string(text::trim(text_form(value)));
}

std::string_view DataCleaner::clean_header_text(std::string_view value) {
  std::string_view s = text::trim(value);
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (s.substr(0, kByteOrderMark.size()) == kByteOrderMark) s.remove_prefix(kByteOrderMark.size());
  return text::trim(s);
}

std::optional<std::string_view> DataCleaner::clean_value_text(std::string_view value, bool empty_as_none) {
  std::string_view s = text::trim(value);
  // When empty_as_none is false, a value of white space only gives an empty view rather than null.
  if (empty_as_none && s.empty()) return std::nullopt;
  return s;
}

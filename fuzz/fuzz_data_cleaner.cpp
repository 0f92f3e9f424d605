// The cleaning operations on any raw value: clean_header, clean_numeric_string and clean_value_text (of the
// value's text form) never fail but for the documented std::domain_error on a double that is not finite;
// cleaned texts have no white space at their ends and stay UTF-8 when the value was; a cleaned cell is a
// view into its text; a finite double's texts read back as that double.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/text.h"
#include "files/DataCleaner.h"
#include "fuzz/check.h"

namespace {

RawValue any_value(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return std::monostate{};
    case 1:
      return in.ConsumeRemainingBytesAsString();
    case 2:
      return in.ConsumeIntegral<int64_t>();
    case 3:
      return in.ConsumeBool();
    case 4: {
      // Half the time any bit pattern (NaN and infinities included), else a value near the integers.
      if (in.ConsumeBool()) return in.ConsumeFloatingPoint<double>();
      return std::ldexp(static_cast<double>(in.ConsumeIntegral<int64_t>()), in.ConsumeIntegralInRange<int>(-80, 1000));
    }
    case 5: {
      DateTime v;
      v.year = in.ConsumeIntegral<int>();
      v.month = in.ConsumeIntegral<int>();
      v.day = in.ConsumeIntegral<int>();
      v.hour = in.ConsumeIntegral<int>();
      v.minute = in.ConsumeIntegral<int>();
      v.second = in.ConsumeIntegral<int>();
      v.microsecond = in.ConsumeIntegral<int>();
      return v;
    }
    case 6: {
      TimeOfDay v;
      v.hour = in.ConsumeIntegral<int>();
      v.minute = in.ConsumeIntegral<int>();
      v.second = in.ConsumeIntegral<int>();
      v.microsecond = in.ConsumeIntegral<int>();
      return v;
    }
    default: {
      Duration v;
      v.days = in.ConsumeIntegral<int64_t>();
      v.seconds = in.ConsumeIntegral<int64_t>();
      v.microseconds = in.ConsumeIntegral<int64_t>();
      return v;
    }
  }
}

bool trimmed(std::string_view s) { return text::trim(s) == s; }

void check_double(double d) {
  std::optional<std::string> numeric;
  try {
    numeric = DataCleaner::clean_numeric_string(d);
  } catch (const std::domain_error&) {
    fuzz::check(!std::isfinite(d), "only a double that is not finite is refused");
    return;
  }
  fuzz::check(std::isfinite(d), "a double that is not finite is refused");
  fuzz::check(std::strtod(DataCleaner::text_form(d).c_str(), nullptr) == d, "a double's text form reads back");
  fuzz::check(numeric.has_value(), "a number has a text");
  fuzz::check(std::strtod(numeric->c_str(), nullptr) == d, "a number's text reads back as that number");
  if (d == std::trunc(d))
    fuzz::check(numeric->find_first_of(".eE") == std::string::npos, "a whole number is written with digits only");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool empty_as_none = in.ConsumeBool();
  const RawValue value = any_value(in);
  const std::string form = DataCleaner::text_form(value);
  const bool utf8 = text::is_valid_utf8(form);

  const std::string header = DataCleaner::clean_header(value);
  fuzz::check(trimmed(header), "a header has no white space at its ends");
  fuzz::check(!utf8 || text::is_valid_utf8(header), "a UTF-8 header stays UTF-8");

  const std::optional<std::string_view> cleaned = DataCleaner::clean_value_text(form, empty_as_none);
  fuzz::check(!cleaned == (empty_as_none && text::trim(form).empty()), "an empty text, and only one, is null");
  if (cleaned) {
    fuzz::check(trimmed(*cleaned) && (!utf8 || text::is_valid_utf8(*cleaned)), "a value is trimmed");
    fuzz::check(cleaned->data() >= form.data() && cleaned->data() + cleaned->size() <= form.data() + form.size(),
                "a value is a view into its text");
  }

  if (const double* d = std::get_if<double>(&value)) {
    check_double(*d);
  } else {
    const std::optional<std::string> numeric = DataCleaner::clean_numeric_string(value);
    fuzz::check(numeric.has_value() != std::holds_alternative<std::monostate>(value), "only null has no text");
    if (numeric) fuzz::check(trimmed(*numeric), "a numeric text is trimmed");
  }
  return 0;
}

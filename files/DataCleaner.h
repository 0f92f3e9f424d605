#pragma once
// The rules by which raw values from a data file become header texts and cell values.
// Stateless: every operation is static and pure.
#include <optional>
#include <string>
#include <string_view>

#include "files/RawValue.h"

class DataCleaner {
 public:
  // The value's text form; the empty text for null.
  static std::string text_form(const RawValue& value);

  static std::string clean_header(const RawValue& value);
  // Throws std::domain_error for an infinite or not-a-number double.
  static std::optional<std::string> clean_numeric_string(const RawValue& value);

  // The header rule for a text value, without copying it: the text readers' hot path.
  static std::string_view clean_header_text(std::string_view text);
  // A cell of the CSV and TXT readers, which call it with the default: the text trimmed, or null when nothing
  // is left and `empty_as_none`. A view into the text.
  static std::optional<std::string_view> clean_value_text(std::string_view text, bool empty_as_none = true);
};

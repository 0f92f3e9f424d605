#include "files/DataCleaner.h"

#include "common/text.h"

std::string_view DataCleaner::clean_header_text(std::string_view value) {
  std::string_view s = text::trim(value);
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (s.substr(0, kByteOrderMark.size()) == kByteOrderMark) s.remove_prefix(kByteOrderMark.size());
  return text::trim(s);
}

std::optional<std::string_view> DataCleaner::clean_value_text(std::string_view value, bool empty_as_none) {
  std::string_view s = text::trim(value);
  if (empty_as_none && s.empty()) return std::nullopt;
  return s;
}

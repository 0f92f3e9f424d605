/*
 * Converts between header indices and option texts "i: header". options_list puts "(Ignorar)" at
 * row 0, so a text's row is its index plus one. field_mapping_from reads the indices back from the
 * chosen texts.
 */
#include "app/rules/mapping_choices.h"

#include <charconv>

std::string option_text(size_t index, std::string_view header) {
  std::string out = std::to_string(index);
  out += ": ";
  out += header;
  return out;
}

std::vector<std::string> options_list(const std::vector<std::string>& headers) {
  std::vector<std::string> out;
  out.reserve(headers.size() + 1);
  out.emplace_back(kIgnore);
  for (size_t i = 0; i < headers.size(); ++i) out.push_back(option_text(i, headers[i]));
  return out;
}

std::optional<size_t> choice_index(std::string_view choice) {
  if (choice == kIgnore) return std::nullopt;
  const auto colon = choice.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  size_t value = 0;
  // Parses only the digits before the first colon, and the parse must end exactly there. "12:
  // Nome" gives 12, while "x1: Nome" or "1a: Nome" give nothing.
  const auto [end, ec] = std::from_chars(choice.data(), choice.data() + colon, value);
  if (ec != std::errc() || end != choice.data() + colon) return std::nullopt;
  return value;
}

size_t choice_row(std::string_view choice) {
  const auto index = choice_index(choice);
  return index ? *index + 1 : 0;
}

FieldMapping field_mapping_from(const std::vector<std::pair<std::string, std::string>>& choices) {
  FieldMapping mapping;
  for (const auto& [column, choice] : choices) {
    if (choice == kIgnore) continue;
    if (const auto index = choice_index(choice)) mapping.emplace_back(column, *index);
  }
  return mapping;
}

#pragma once
// The texts of the mapping view's choices and the rules that turn them into proposals and into the
// field mapping. No Qt; MappingProposer owns copies of the headers' lookup keys.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/FieldMapping.h"

inline constexpr std::string_view kIgnore = "(Ignorar)";

// "{i}: {header}".
std::string option_text(size_t index, std::string_view header);

// "(Ignorar)" followed by one option text per header, in file order.
std::vector<std::string> options_list(const std::vector<std::string>& headers);

// The file index written before the first ":" of an option text; nothing for "(Ignorar)" or a text
// without a leading whole number.
std::optional<size_t> choice_index(std::string_view choice);

// Row of a choice in the options list: 0 for "(Ignorar)", index + 1 for an option text.
size_t choice_row(std::string_view choice);

// The pairs (column, file index) of every choice that is not "(Ignorar)", in the given order.
FieldMapping field_mapping_from(const std::vector<std::pair<std::string, std::string>>& choices);

// Proposes a header for each table column: the first header equal code point for code point, else the
// first whose full lower-case form equals the column's, else "(Ignorar)".
class MappingProposer {
 public:
  explicit MappingProposer(const std::vector<std::string>& headers);

  // The index of the proposed header, or nothing for "(Ignorar)".
  std::optional<size_t> proposal_index(const std::string& column) const;
  // The proposal as a choice text.
  std::string proposal(const std::string& column) const;

 private:
  const std::vector<std::string>& headers_;
  std::unordered_map<std::string, size_t> first_exact_;
  std::unordered_map<std::string, size_t> first_lower_;
};

#pragma once
// The texts of the mapping view's choices ("(Ignorar)", "{i}: {header}") and the rule that turns the chosen
// texts into the field mapping. Stateless. Lower-case name: free functions, no class to name the file after.
#include <optional>
#include <string>
#include <string_view>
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

/*
 * Builds two maps from a header's text to its first index, one exact and one lower-cased.
 * proposal_index tries the exact map first, then the lower-cased one, and proposal turns the index
 * into the option text.
 */
#include "app/rules/MappingProposer.h"

#include "app/rules/mapping_choices.h"
#include "common/text.h"

MappingProposer::MappingProposer(const std::vector<std::string>& headers) : headers_(headers) {
  first_exact_.reserve(headers.size());
  first_lower_.reserve(headers.size());
  // emplace keeps the first header of each key: the first in file order wins.
  for (size_t i = 0; i < headers.size(); ++i) {
    first_exact_.emplace(headers[i], i);
    first_lower_.emplace(text::to_lower(headers[i]), i);
  }
}

std::optional<size_t> MappingProposer::proposal_index(const std::string& column) const {
  if (const auto exact = first_exact_.find(column); exact != first_exact_.end()) return exact->second;
  if (const auto lower = first_lower_.find(text::to_lower(column)); lower != first_lower_.end()) return lower->second;
  return std::nullopt;
}

std::string MappingProposer::proposal(const std::string& column) const {
  const auto index = proposal_index(column);
  // Header 2 "Nome" gives "2: Nome". No match gives "(Ignorar)".
  return index ? option_text(*index, headers_[*index]) : std::string(kIgnore);
}

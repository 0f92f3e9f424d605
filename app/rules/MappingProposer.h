#pragma once
// Proposes a header for each table column: the first header equal code point for code point, else the
// first whose full lower-case form equals the column's, else "(Ignorar)". No Qt; owns copies of the
// headers' lookup keys and refers to the headers, which must outlive it.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

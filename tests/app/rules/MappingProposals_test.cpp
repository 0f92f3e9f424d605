// The proposal rules, the option texts and the field mapping rule, without a window and without Qt.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/rules/MappingProposer.h"
#include "app/rules/mapping_choices.h"

namespace {

// One proposal case: the table column, the file's headers in order, and the expected option text,
// either "index: header" or "(Ignorar)".
struct ProposalCase {
  const char* name;
  std::string column;
  std::vector<std::string> headers;
  std::string expected;
};

// Makes GoogleTest print the case's name in failure messages, instead of a dump of the struct's
// bytes.
void PrintTo(const ProposalCase& c, std::ostream* os) { *os << c.name; }

class Proposal : public testing::TestWithParam<ProposalCase> {};

TEST_P(Proposal, FirstExactThenFirstLowerCaseElseIgnore) {
  const ProposalCase& c = GetParam();
  const MappingProposer proposer(c.headers);
  EXPECT_EQ(proposer.proposal(c.column), c.expected);
}

// An exact match anywhere wins over an earlier lower-case match; for example, "NOME" against
// {"nome", "NOME"} gives "1: NOME". Otherwise the first header whose full Unicode lower case
// equals the column's is chosen, with no trimming and no normalisation; among duplicates the first
// wins. The last argument names each instance after its case, which is why the names use only
// letters and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, Proposal,
    testing::Values(ProposalCase{"exact", "Nome", {"Cidade", "Nome"}, "1: Nome"},
                    ProposalCase{"lower_case_first_in_file_order", "Nome", {"nome", "NOME"}, "0: nome"},
                    ProposalCase{"exact_among_case_variants", "nome", {"nome", "NOME"}, "0: nome"},
                    ProposalCase{"exact_before_an_earlier_lower_case_match", "NOME", {"nome", "NOME"}, "1: NOME"},
                    ProposalCase{"no_match", "saldo", {"nome", "cidade"}, "(Ignorar)"},
                    ProposalCase{"no_trimming", "nome", {" nome", "nome ", "NOME "}, "(Ignorar)"},
                    ProposalCase{"sharp_s_is_not_folded_to_ss", "straße", {"STRASSE"}, "(Ignorar)"},
                    ProposalCase{"sharp_s_against_itself_upper", "STRAßE", {"straße"}, "0: straße"},
                    // U+0130 lowers to i + U+0307 under the full mapping, not to a plain i.
                    ProposalCase{"dotted_I_full_mapping", "i\u0307d", {"İD"}, "0: İD"},
                    ProposalCase{"dotted_I_is_not_a_plain_i", "id", {"İD"}, "(Ignorar)"},
                    ProposalCase{"final_sigma_matches_final_form", "οδος", {"ΟΔΟΣ"}, "0: ΟΔΟΣ"},
                    ProposalCase{"final_sigma_not_medial_form", "οδοσ", {"ΟΔΟΣ"}, "(Ignorar)"},
                    ProposalCase{
                        "e_acute_precomposed_vs_decomposed", "café", {"cafe\u0301", "CAFE\u0301"}, "(Ignorar)"},
                    ProposalCase{"duplicate_headers_first_wins", "cidade", {"Cidade", "cidade", "cidade"}, "1: cidade"},
                    ProposalCase{"duplicate_headers_lower_case", "CIDADE", {"x", "Cidade", "cidade"}, "1: Cidade"},
                    ProposalCase{"empty_header", "", {"a", ""}, "1: "},
                    ProposalCase{"header_with_a_colon", "hora:min", {"a", "b", "HORA:MIN"}, "2: HORA:MIN"}),
    [](const testing::TestParamInfo<ProposalCase>& info) { return std::string(info.param.name); });

// Row 0 is always "(Ignorar)", followed by "i: header" for every header in order, empty headers
// and duplicates included. No headers leaves only the ignore row.
TEST(OptionsList, HasIgnoreFirstThenEveryHeader) {
  const std::vector<std::string> headers = {"Nome", "", "a:b", "Nome"};
  EXPECT_EQ(options_list(headers), (std::vector<std::string>{"(Ignorar)", "0: Nome", "1: ", "2: a:b", "3: Nome"}));
  EXPECT_EQ(options_list({}), std::vector<std::string>{"(Ignorar)"});
}

struct ChoiceCase {
  const char* name;
  std::string choice;
  std::optional<size_t> index;
  // For a header choice, row is the header index plus one.
  size_t row;  // the drop-down's row: "(Ignorar)" is row 0
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ChoiceIndex : public testing::TestWithParam<ChoiceCase> {};

// The index is the number before the first colon, so colons inside the header do not matter. For
// example, "4: 10:30" gives index 4 and row 5, while "(Ignorar)" gives no index and row 0.
TEST_P(ChoiceIndex, ReadsTheNumberBeforeTheFirstColon) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(choice_index(c.choice), c.index);
  EXPECT_EQ(choice_row(c.choice), c.row);
}

INSTANTIATE_TEST_SUITE_P(Rules, ChoiceIndex,
                         testing::Values(ChoiceCase{"plain", "0: Nome", 0, 1},
                                         ChoiceCase{"more_digits", "12: x", 12, 13},
                                         ChoiceCase{"empty_header", "3: ", 3, 4},
                                         ChoiceCase{"colon_in_the_header", "4: 10:30", 4, 5},
                                         ChoiceCase{"header_that_looks_like_an_option", "5: 7: x", 5, 6},
                                         ChoiceCase{"ignore", "(Ignorar)", std::nullopt, 0}),
                         [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Ignored columns are dropped and the rest keep their order, each mapped to the header index read
// from its choice. If every column is ignored, the mapping is empty.
TEST(FieldMappingFrom, SkipsIgnoreAndKeepsOrder) {
  const std::vector<std::pair<std::string, std::string>> choices = {
      {"id", "(Ignorar)"}, {"nome", "2: Nome"}, {"hora", "0: 10:30"}, {"vazio", "1: "}, {"resto", "(Ignorar)"}};
  EXPECT_EQ(field_mapping_from(choices), (FieldMapping{{"nome", 2}, {"hora", 0}, {"vazio", 1}}));
  EXPECT_EQ(field_mapping_from({{"a", "(Ignorar)"}}), FieldMapping{});
}

}  // namespace

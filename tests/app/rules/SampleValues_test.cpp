// The sample value of a mapping line: the first value of the file column that is not empty once trimmed,
// cut after 40 characters and made printable.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/rules/sample_values.h"

namespace {

using Cells = std::vector<std::optional<std::string>>;

// Rows of three columns, the third row short: each column's first value lies in another row, and what comes
// before it is empty in every way a cell can be.
TEST(SampleValue, EachColumnTakesItsFirstValueThatIsNotEmptyOnceTrimmed) {
  const Rows rows = Rows::from_cells({
      {"", std::nullopt, " \t\u3000"},
      {" Ana ", "", std::nullopt},
      {"Bia", " "},
      {"Caio", "Natal", " 12,50 "},
      {"Duda", "Crato", "7"},
  });
  EXPECT_EQ(first_values(rows, 3), (std::vector<std::string>{"Ana", "Natal", "12,50"}));
  // A column that no row reaches and a column of only empty cells have none; fewer columns asked, fewer given.
  EXPECT_EQ(first_values(Rows::from_cells({{"x", ""}, {"y", "  "}}), 3), (std::vector<std::string>{"x", "", ""}));
  EXPECT_EQ(first_values(rows, 1), std::vector<std::string>{"Ana"});
  EXPECT_EQ(first_values(Rows(), 2), (std::vector<std::string>{"", ""}));
}

TEST(SampleValue, IsCutAfterFortyCharactersAndStaysOneLine) {
  const std::string forty(40, 'a');
  std::string forty_accented;
  for (int i = 0; i < 40; ++i) forty_accented += "ç";
  const struct {
    const char* name;
    std::string value, shown;
  } cases[] = {
      {"short", "Belém", "Belém"},
      {"forty kept whole", forty, forty},
      {"forty-one cut", forty + "b", forty + "…"},
      {"characters, not bytes", forty_accented + "ã", forty_accented + "…"},
      {"a line break and a tab", "um\ndois\tres", "um\uFFFDdois res"},
      {"a malformed byte", "a\xff", "a\uFFFD"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sample_text(c.value), c.shown) << c.name;
}

}  // namespace

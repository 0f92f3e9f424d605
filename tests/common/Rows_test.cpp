#include "common/Rows.h"

#include <gtest/gtest.h>

#include <functional>

TEST(Rows, KeepsTextsNullsAndRowWidths) {
  Rows rows;
  rows.add_text("a");
  rows.add_null();
  rows.add_text("");
  rows.end_row();
  rows.end_row();  // a row with no cells
  rows.add_text("ção");
  rows.end_row();

  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(rows[0][0], std::optional<std::string_view>("a"));
  EXPECT_EQ(rows[0][1], std::nullopt);
  EXPECT_EQ(rows[0][2], std::optional<std::string_view>(""));
  EXPECT_EQ(rows[1].size(), 0u);
  EXPECT_EQ(rows[2][0], std::optional<std::string_view>("ção"));
  EXPECT_THROW(rows[3], std::out_of_range);
}

TEST(Rows, GrowsPastManyPagesWithoutLosingCells) {
  Rows rows;
  for (int i = 0; i < 200000; ++i) {
    rows.add_text(std::to_string(i));
    if (i % 3 == 0) rows.add_null();
    rows.end_row();
  }
  ASSERT_EQ(rows.size(), 200000u);
  for (int i : {0, 1, 3, 65535, 199999}) {
    EXPECT_EQ(rows[i].text(0), std::to_string(i));
    EXPECT_EQ(rows[i].size(), i % 3 == 0 ? 2u : 1u);
  }
  Rows moved = std::move(rows);
  EXPECT_EQ(moved[199999].text(0), "199999");
}

TEST(Rows, CellsOfEachRowStartAtThatRowsOwnText) {
  Rows rows;
  rows.add_null();
  rows.add_null();
  rows.end_row();  // nothing in the arena yet
  rows.add_text("");
  rows.add_text("xy");
  rows.end_row();
  rows.add_null();
  rows.add_text("z");
  rows.end_row();
  EXPECT_TRUE(rows[0].is_null(0));
  EXPECT_TRUE(rows[0].is_null(1));
  EXPECT_EQ(rows[0].text(1), "");
  EXPECT_EQ(rows[1][0], std::optional<std::string_view>(""));
  EXPECT_EQ(rows[1][1], std::optional<std::string_view>("xy"));
  EXPECT_EQ(rows[2][0], std::nullopt);
  EXPECT_EQ(rows[2][1], std::optional<std::string_view>("z"));
  EXPECT_EQ(rows.memory_bytes(), 3u + 6 * 4 + 3 * 1 + 24);  // texts, words, rows, one block
}

namespace {

using Cell = std::optional<std::string>;

// One step of building a row: a text, a null, or a run of nulls.
struct Step {
  enum Kind { kText, kNull, kNulls } kind;
  std::string text;
  size_t count = 1;
};
Step text(std::string s) { return {Step::kText, std::move(s)}; }
Step null() { return {Step::kNull, ""}; }
Step nulls(size_t n) { return {Step::kNulls, "", n}; }

struct RunCase {
  const char* name;
  std::vector<Step> steps;
  size_t stored_bytes;  // what the row adds to memory_bytes, its 1-byte row entry included
};

}  // namespace

// Runs of nulls read as cells of the row but are not stored: a row keeps its width and its other cells.
TEST(Rows, RunsOfNullsReadAsCellsWithoutBeingStored) {
  const std::vector<RunCase> cases = {
      {"one cell padded to 100,000", {text("x"), nulls(99'999)}, 1 + 4 + 8 + 1},
      {"a far cell after a gap", {nulls(99'999), text("y")}, 1 + 4 + 8 + 1},
      {"nulls only", {nulls(50)}, 4 + 1},
      {"a short run stays one word per cell", {text("ab"), nulls(3)}, 2 + 4 * 4 + 1},
      {"cells before and after runs",
       {text("a"), text(""), null(), nulls(20), text("bc"), null(), nulls(3), text("d"), nulls(16)},
       4 + 4 + 4 * 8 + 1},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows;
    rows.add_text("before");
    rows.end_row();
    const size_t before = rows.memory_bytes();
    std::vector<Cell> expected;
    for (const Step& s : c.steps) {
      if (s.kind == Step::kText)
        rows.add_text(s.text);
      else if (s.kind == Step::kNull)
        rows.add_null();
      else
        rows.add_nulls(s.count);
      if (s.kind == Step::kText)
        expected.push_back(s.text);
      else
        expected.insert(expected.end(), s.count, std::nullopt);
      EXPECT_EQ(rows.open_row_size(), expected.size());
    }
    rows.end_row();
    EXPECT_EQ(rows.memory_bytes() - before, c.stored_bytes);
    rows.add_null();
    rows.add_text("after");
    rows.end_row();

    const Rows::Row row = rows[1];
    ASSERT_EQ(row.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      const Cell got = row[k] ? Cell(std::string(*row[k])) : std::nullopt;
      ASSERT_EQ(got, expected[k]) << "cell " << k;
      EXPECT_EQ(row.is_null(k), !expected[k].has_value());
      EXPECT_EQ(row.text(k), expected[k].value_or(""));
    }
    EXPECT_EQ(rows[0][0], std::optional<std::string_view>("before"));
    ASSERT_EQ(rows[2].size(), 2u);
    EXPECT_EQ(rows[2][0], std::nullopt);
    EXPECT_EQ(rows[2][1], std::optional<std::string_view>("after"));
  }
}

TEST(Rows, ARowWiderThanFourBillionCellsIsRefused) {
  Rows rows;
  rows.add_nulls(uint32_t{0xFFFFFFFF});
  rows.end_row();
  EXPECT_EQ(rows[0].size(), 0xFFFFFFFFu);
  rows.add_text("x");
  rows.add_nulls(uint32_t{0xFFFFFFFF});
  EXPECT_THROW(rows.end_row(), std::length_error);
}

namespace {

std::shared_ptr<TextPool> table_of(const std::vector<std::string>& texts) {
  auto table = std::make_shared<TextPool>();
  for (const std::string& t : texts) table->add(t);
  return table;
}

}  // namespace

// A cell naming a shared text reads as that text, beside texts, empty texts and nulls of its own row, in a
// row of one word per cell and in a row whose runs of nulls are not stored; it costs 8 bytes, not its text.
TEST(Rows, CellsNamingASharedTextHoldNoCopyOfIt) {
  const std::string big(100'000, 'g');
  const auto table = table_of({"zero", big, ""});
  Rows rows;
  rows.use_shared_texts(table);
  rows.add_shared(1);
  rows.add_text("");
  rows.add_shared(0);
  rows.add_null();
  rows.add_shared(2);
  rows.add_text("own");
  rows.end_row();
  rows.add_shared(1);
  rows.add_nulls(20);  // the row turns sparse with a named cell already in it
  rows.add_shared(0);
  rows.add_text("x");
  rows.add_nulls(30);
  rows.add_shared(1);
  rows.end_row();

  const std::vector<Cell> dense = {big, "", "zero", std::nullopt, "", "own"};
  std::vector<Cell> sparse = {big};
  sparse.insert(sparse.end(), 20, std::nullopt);
  sparse.push_back("zero");
  sparse.push_back("x");
  sparse.insert(sparse.end(), 30, std::nullopt);
  sparse.push_back(big);
  size_t i = 0;
  for (const std::vector<Cell>& expected : {dense, sparse}) {
    const Rows::Row row = rows[i++];
    ASSERT_EQ(row.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      const Cell got = row[k] ? Cell(std::string(*row[k])) : std::nullopt;
      EXPECT_EQ(got, expected[k]) << "row " << i - 1 << ", cell " << k;
      EXPECT_EQ(row.is_null(k), !expected[k].has_value());
    }
  }
  EXPECT_LE(rows.memory_bytes(), table->memory_bytes() + 13 * 8 + 2 * 16);

  const size_t before = rows.memory_bytes();
  for (int n = 0; n < 10'000; ++n) {
    rows.add_shared(1);
    rows.end_row();
  }
  EXPECT_EQ(rows.memory_bytes() - before, 10'000u * (8 + 1) + 312 * 24);  // rows 2 to 10,001: 312 blocks
  EXPECT_EQ(rows[rows.size() - 1].text(0), big);
}

// A long text equal to the last one added or to the cell above is kept once; a shorter one, or one that
// differs by a byte, is stored as it is. Every cell still reads as its own text.
TEST(Rows, ALongTextRepeatedIsKeptOnce) {
  const std::string long_text(2'000, 'r');
  std::string other = long_text;
  other.back() = 's';
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> rows;  // each row's texts
    size_t most_text_bytes;                      // the most the texts may cost beside the words
  } cases[] = {
      {"down a column", std::vector<std::vector<std::string>>(1'000, {"a", long_text}), 1'000 * (1 + 4) + 2 * 2'000},
      {"along a row", {std::vector<std::string>(1'000, long_text)}, 1'000 * 4 + 2 * 2'000},
      {"the cell above, with other texts between",
       std::vector<std::vector<std::string>>(1'000, {long_text, "b", other}), 1'000 * (4 + 1 + 4) + 4 * 2'000},
      {"texts shorter than 16 bytes are not looked for",
       std::vector<std::vector<std::string>>(1'000, {"fifteen bytes.."}), 1'000 * 15},
      {"a byte differs", {{long_text, other, long_text, other}}, 4 * 2'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows;
    size_t cells = 0;
    for (const auto& row : c.rows) {
      for (const std::string& t : row) rows.add_text(t);
      rows.end_row();
      cells += row.size();
    }
    constexpr size_t kTableEntry = 4 + 8;  // an entry of the table of repeats, its block start included
    EXPECT_LE(rows.memory_bytes(), c.most_text_bytes + 2 * kTableEntry + cells * 4 + c.rows.size() * 16);
    for (size_t i = 0; i < c.rows.size(); ++i)
      for (size_t k = 0; k < c.rows[i].size(); ++k) ASSERT_EQ(rows[i].text(k), c.rows[i][k]) << i << ", " << k;
  }
}

// A long text moved out of its buffer, in more than one step, reads whole from the rows and from a table,
// beside the cells around it, and leaves its buffer empty for the next text.
TEST(Rows, ALongTextMovedFromItsBufferReadsWhole) {
  std::string text(40 << 20, 'm');
  text.front() = '<';
  text.back() = '>';
  auto fill = [&](MappedBuffer& buffer) {
    buffer.append("  ", 2);
    buffer.append(text.data(), text.size());
    buffer.append(" ", 1);
  };
  MappedBuffer buffer;
  fill(buffer);
  Rows rows;
  rows.add_text("antes");
  rows.add_text_from(buffer, 2, text.size());
  rows.add_null();
  rows.add_text("depois");
  rows.end_row();
  EXPECT_EQ(buffer.size(), 0u);
  ASSERT_EQ(rows[0].size(), 4u);
  EXPECT_EQ(rows[0].text(0), "antes");
  EXPECT_TRUE(rows[0].text(1) == text);
  EXPECT_TRUE(rows[0].is_null(2));
  EXPECT_EQ(rows[0].text(3), "depois");

  fill(buffer);
  TextPool table;
  table.add("primeiro");
  EXPECT_EQ(table.add_from(buffer, 2, text.size()), 1u);
  table.add("último");
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_TRUE(table[1] == text);
  EXPECT_EQ(table[0], "primeiro");
  EXPECT_EQ(table[2], "último");
}

// Rows are found through blocks of rows: every row of every shape reads back, from whichever block, in
// any order.
TEST(Rows, EveryRowOfManyBlocksReadsBackInAnyOrder) {
  const auto table = table_of({"compartilhado"});
  Rows rows;
  rows.use_shared_texts(table);
  constexpr size_t kRows = 100;
  for (size_t i = 0; i < kRows; ++i) {
    switch (i % 4) {
      case 0:  // sparse: a run of nulls, then a text
        rows.add_nulls(20);
        rows.add_text(std::to_string(i));
        break;
      case 1:  // dense: a text, a null, a shared text
        rows.add_text(std::to_string(i));
        rows.add_null();
        rows.add_shared(0);
        break;
      case 2:  // no cells
        break;
      case 3:  // nulls only
        rows.add_null();
        break;
    }
    rows.end_row();
  }
  ASSERT_EQ(rows.size(), kRows);
  for (size_t n = 0; n < 2 * kRows; ++n) {
    const size_t i = n < kRows ? n : 2 * kRows - 1 - n;
    const Rows::Row row = rows[i];
    const std::string own = std::to_string(i);
    switch (i % 4) {
      case 0:
        ASSERT_EQ(row.size(), 21u) << i;
        EXPECT_TRUE(row.is_null(19)) << i;
        EXPECT_EQ(row.text(20), own);
        break;
      case 1:
        ASSERT_EQ(row.size(), 3u) << i;
        EXPECT_EQ(row.text(0), own);
        EXPECT_TRUE(row.is_null(1)) << i;
        EXPECT_EQ(row.text(2), "compartilhado");
        break;
      case 2:
        EXPECT_EQ(row.size(), 0u) << i;
        break;
      case 3:
        ASSERT_EQ(row.size(), 1u) << i;
        EXPECT_TRUE(row.is_null(0)) << i;
        break;
    }
  }
}

// A cell written again replaces the last one: dropping it leaves the row as it was before it, in a row of
// one word per cell and in a sparse one, whatever the dropped cell held.
TEST(Rows, TheLastCellDroppedLeavesTheRowAsBeforeIt) {
  const auto table = table_of({"nomeado"});
  const std::string long_text(20, 'l');
  const struct {
    const char* name;
    bool sparse;
    std::function<void(Rows&)> last;
  } cases[] = {
      {"a text", false, [](Rows& r) { r.add_text("texto"); }},
      {"a long text", false, [&](Rows& r) { r.add_text(long_text); }},
      {"a named text", false, [](Rows& r) { r.add_shared(0); }},
      {"a null", false, [](Rows& r) { r.add_null(); }},
      {"a text in a sparse row", true, [](Rows& r) { r.add_text("texto"); }},
      {"a named text in a sparse row", true, [](Rows& r) { r.add_shared(0); }},
      {"a null of a run", true, [](Rows& r) { r.add_null(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows;
    rows.use_shared_texts(table);
    rows.add_text(long_text);
    rows.end_row();
    rows.add_text("a");
    if (c.sparse) rows.add_nulls(20);
    rows.add_text("b");
    const size_t before = rows.memory_bytes();
    c.last(rows);
    rows.drop_last_cell();
    EXPECT_EQ(rows.memory_bytes(), before);
    rows.add_text("c");
    rows.end_row();
    const Rows::Row row = rows[1];
    const size_t width = c.sparse ? 23 : 3;
    ASSERT_EQ(row.size(), width);
    EXPECT_EQ(row.text(0), "a");
    EXPECT_EQ(row.text(width - 2), "b");
    EXPECT_EQ(row.text(width - 1), "c");
    EXPECT_EQ(rows[0].text(0), long_text);
  }

  Rows rows;
  rows.add_text("fica");
  rows.end_row();
  const size_t before = rows.memory_bytes();
  rows.add_nulls(30);
  rows.add_text("vai");
  rows.drop_open_row();
  EXPECT_EQ(rows.memory_bytes(), before);
  rows.add_text("outra");
  rows.end_row();
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[1].size(), 1u);
  EXPECT_EQ(rows[1].text(0), "outra");
}

// Under a least width, a row ended shorter reads as padded with nulls, and the nulls that end a row no wider
// than it are not stored: a row of nulls costs its one-byte count. A wider row keeps every cell, as words or,
// from a run of 16 nulls that passes the least width, as its width and its texts; an empty text is no null
// and stays.
TEST(Rows, NullsEndingARowWithinTheLeastWidthAreNotStored) {
  struct Case {
    const char* name;
    std::vector<Cell> cells;
    size_t stored_bytes;  // texts, words and the row's count
  };
  const std::vector<Case> cases = {
      {"no cell", {}, 1},
      {"nulls only", std::vector<Cell>(8, std::nullopt), 1},
      {"a text, then nulls", {"x", std::nullopt, std::nullopt}, 1 + 4 + 1},
      {"a null between texts stays", {"x", std::nullopt, "y", std::nullopt}, 2 + 3 * 4 + 1},
      {"an empty text at the end stays", {std::nullopt, ""}, 2 * 4 + 1},
      {"wider, its nulls kept", {"a", "b", "c", "d", "e", "f", "g", "h", "i", std::nullopt}, 9 + 10 * 4 + 1},
      // A run of 16 nulls or more past the least width: the width, then a pair for each text.
      {"nulls only, wider", std::vector<Cell>(40, std::nullopt), 4 + 1},
      {"two texts among 30 nulls",
       [] {
         std::vector<Cell> cells(32);
         cells[0] = "x";
         cells[31] = "y";
         return cells;
       }(),
       2 + 4 + 2 * 8 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows;
    rows.set_least_width(8);
    rows.add_text("before");
    rows.end_row();
    const size_t before = rows.memory_bytes();
    for (const Cell& cell : c.cells) cell ? rows.add_text(*cell) : rows.add_null();
    rows.end_row();
    EXPECT_EQ(rows.memory_bytes() - before, c.stored_bytes);
    rows.add_text("after");
    rows.end_row();
    std::vector<Cell> expected = c.cells;
    if (expected.size() < 8) expected.resize(8);
    for (size_t i = 0; i < 3; ++i) {
      const Rows::Row row = rows[i];
      const std::vector<Cell> want = i == 1 ? expected : std::vector<Cell>{i == 0 ? "before" : "after"};
      ASSERT_EQ(row.size(), std::max<size_t>(want.size(), 8)) << "row " << i;
      for (size_t k = 0; k < row.size(); ++k) {
        const Cell got = row[k] ? Cell(std::string(*row[k])) : std::nullopt;
        EXPECT_EQ(got, k < want.size() ? want[k] : std::nullopt) << "row " << i << ", cell " << k;
        EXPECT_EQ(row.is_null(k), !got.has_value());
      }
    }
  }
}

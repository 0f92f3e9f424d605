// The window's rules after a connect, a table choice and a file read, without a window and without Qt.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/rules/WindowChoices.h"

namespace {

using FileRows = WindowChoices::FileRows;
using TableList = WindowChoices::TableList;

// The choices after a user picked `table` (none when empty) and then read `file` (none when empty).
WindowChoices choices_after(const std::string& table, const std::string& file, FileRows rows) {
  WindowChoices choices;
  if (!table.empty()) choices.table_chosen(table);
  if (!file.empty()) {
    choices.file_opening(file);
    choices.file_read(rows);
  }
  return choices;
}

struct ConnectCase {
  const char* name;
  std::string table;
  std::string file;
  FileRows rows;
  std::vector<std::string> names;
  std::string shown;
  TableList list;
  bool build_view;
};

void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }

class Connect : public testing::TestWithParam<ConnectCase> {};

TEST_P(Connect, KeepsTheShownTableAndBuildsTheViewForAFileWithRowsAndATable) {
  const ConnectCase& c = GetParam();
  WindowChoices choices = choices_after(c.table, c.file, c.rows);
  const WindowChoices::AfterConnect after = choices.connected(c.names, c.shown);
  EXPECT_EQ(after.list, c.list);
  EXPECT_EQ(after.build_view, c.build_view);
  EXPECT_EQ(choices.placeholder(), c.list.placeholder);
  EXPECT_EQ(choices.table(), c.table);
  EXPECT_EQ(choices.file(), c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Connect,
    testing::Values(
        ConnectCase{"shown_table_selected_again",
                    "clientes",
                    "a.csv",
                    FileRows::kSome,
                    {"vendas", "clientes"},
                    "clientes",
                    {1, ""},
                    true},
        ConnectCase{"first_of_equal_names", "x", "a.csv", FileRows::kSome, {"a", "x", "x"}, "x", {1, ""}, true},
        ConnectCase{
            "no_case_folding", "clientes", "a.csv", FileRows::kSome, {"Clientes"}, "clientes", {-1, "clientes"}, true},
        ConnectCase{"missing_table_kept_as_placeholder_and_still_chosen",
                    "clientes",
                    "a.csv",
                    FileRows::kSome,
                    {"vendas"},
                    "clientes",
                    {-1, "clientes"},
                    true},
        ConnectCase{"nothing_shown_selects_nothing", "", "a.csv", FileRows::kSome, {"a", ""}, "", {-1, ""}, false},
        ConnectCase{"shown_but_not_chosen", "", "a.csv", FileRows::kSome, {"a"}, "a", {0, ""}, false},
        ConnectCase{"no_file", "clientes", "", FileRows::kEmpty, {"clientes"}, "clientes", {0, ""}, false},
        ConnectCase{
            "file_of_a_header_alone", "clientes", "a.csv", FileRows::kEmpty, {"clientes"}, "clientes", {0, ""}, false},
        ConnectCase{"failed_read", "clientes", "a.csv", FileRows::kFailed, {"clientes"}, "clientes", {0, ""}, false}));

struct TableCase {
  const char* name;
  std::string file;
  FileRows rows;
  bool build_view;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class TableChoice : public testing::TestWithParam<TableCase> {};

TEST_P(TableChoice, TakesTheShownTableDropsThePlaceholderAndBuildsTheViewForAFileWithRows) {
  const TableCase& c = GetParam();
  WindowChoices choices = choices_after("clientes", c.file, c.rows);
  choices.connected({"vendas"}, "clientes");
  ASSERT_EQ(choices.placeholder(), "clientes");
  EXPECT_EQ(choices.table_chosen("vendas"), c.build_view);
  EXPECT_EQ(choices.table(), "vendas");
  EXPECT_EQ(choices.placeholder(), "");
  // The same table again builds the view anew.
  EXPECT_EQ(choices.table_chosen("vendas"), c.build_view);
}

INSTANTIATE_TEST_SUITE_P(Rules, TableChoice,
                         testing::Values(TableCase{"file_with_rows", "a.csv", FileRows::kSome, true},
                                         TableCase{"file_of_a_header_alone", "a.csv", FileRows::kEmpty, false},
                                         TableCase{"failed_read", "a.csv", FileRows::kFailed, false},
                                         TableCase{"no_file", "", FileRows::kEmpty, false}));

struct FileCase {
  const char* name;
  std::string table;
  FileRows rows;
  bool build_view;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class FileRead : public testing::TestWithParam<FileCase> {};

TEST_P(FileRead, BuildsTheViewForAChosenTableUnlessTheReadFailed) {
  const FileCase& c = GetParam();
  WindowChoices choices = choices_after(c.table, "", FileRows::kEmpty);
  choices.file_opening("b.csv");
  EXPECT_EQ(choices.file(), "b.csv");
  EXPECT_EQ(choices.file_read(c.rows), c.build_view);
  EXPECT_EQ(choices.file(), "b.csv");
  EXPECT_EQ(choices.table(), c.table);
}

INSTANTIATE_TEST_SUITE_P(Rules, FileRead,
                         testing::Values(FileCase{"rows", "clientes", FileRows::kSome, true},
                                         FileCase{"header_alone", "clientes", FileRows::kEmpty, true},
                                         FileCase{"failed_read", "clientes", FileRows::kFailed, false},
                                         FileCase{"no_table", "", FileRows::kSome, false}));

// A cancelled read gives back the file before it, whose rows the rules still see.
TEST(FileRead, CancelledReadKeepsTheFileBeforeIt) {
  WindowChoices choices = choices_after("clientes", "a.csv", FileRows::kSome);
  choices.file_opening("b.csv");
  choices.file_read_cancelled();
  EXPECT_EQ(choices.file(), "a.csv");
  EXPECT_TRUE(choices.connected({"clientes"}, "clientes").build_view);
  EXPECT_TRUE(choices.table_chosen("clientes"));

  WindowChoices first;
  first.file_opening("a.csv");
  first.file_read_cancelled();
  EXPECT_EQ(first.file(), "");
}

TEST(FileRead, RowsOfARead) {
  EXPECT_EQ(WindowChoices::rows_of(std::nullopt), FileRows::kFailed);
  std::optional<Rows> rows;
  rows.emplace();
  EXPECT_EQ(WindowChoices::rows_of(rows), FileRows::kEmpty);
  rows->add_text("Ana");
  rows->end_row();
  EXPECT_EQ(WindowChoices::rows_of(rows), FileRows::kSome);
}

}  // namespace

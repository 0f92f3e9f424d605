/*
 * Tracks the chosen table, the file and the last read's outcome, and answers each step with
 * whether to rebuild the mapping view. file_opening must come before file_read or
 * file_read_cancelled, so that the previous file can be put back.
 */
#include "app/rules/WindowChoices.h"

#include <algorithm>
#include <utility>

WindowChoices::FileRows WindowChoices::rows_of(const std::optional<Rows>& rows) {
  if (!rows) return FileRows::kFailed;
  return rows->empty() ? FileRows::kEmpty : FileRows::kSome;
}

WindowChoices::AfterConnect WindowChoices::connected(const std::vector<std::string>& names, const std::string& shown) {
  AfterConnect after;
  // An empty shown name never selects an item, even an empty one. It becomes an empty placeholder.
  const auto found = shown.empty() ? names.end() : std::find(names.begin(), names.end(), shown);
  if (found != names.end())
    after.list.selected = static_cast<int>(found - names.begin());
  else
    after.list.placeholder = shown;
  placeholder_ = after.list.placeholder;
  after.build_view = file_gave_rows() && !table_.empty();
  return after;
}

bool WindowChoices::table_chosen(const std::string& shown) {
  table_ = shown;
  placeholder_.clear();
  return file_gave_rows();
}

void WindowChoices::file_opening(const std::string& path) { file_before_ = std::exchange(file_, path); }

void WindowChoices::file_read_cancelled() { file_ = file_before_; }

bool WindowChoices::file_read(FileRows rows) {
  rows_ = rows;
  return rows != FileRows::kFailed && !table_.empty();
}

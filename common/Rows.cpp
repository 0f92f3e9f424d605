#include "common/Rows.h"

#include <cstring>
#include <stdexcept>

Rows Rows::from_cells(const std::vector<std::vector<std::optional<std::string>>>& cells) {
  Rows rows;
  for (const auto& row : cells) {
    for (const auto& cell : row) {
      if (cell) rows.add_text(*cell);
      else rows.add_null();
    }
    rows.end_row();
  }
  return rows;
}

uint32_t Rows::cell_end(size_t j) const {
  uint32_t v;
  std::memcpy(&v, cell_ends_.data() + j * sizeof v, sizeof v);
  return v;
}

Rows::RowEntry Rows::row_entry(size_t i) const {
  RowEntry e;
  std::memcpy(&e, rows_.data() + i * sizeof e, sizeof e);
  return e;
}

size_t Rows::closed_cells() const { return size() == 0 ? 0 : row_entry(size() - 1).cells_end; }

void Rows::push_cell_end(uint32_t v) { cell_ends_.append(&v, sizeof v); }

void Rows::add_text(std::string_view s) {
  const uint64_t end = text_.size() + s.size() - open_row_text_start_;
  if (end >= kNull) throw std::length_error("uma linha do arquivo passa de 2 GiB de texto");
  text_.append(s.data(), s.size());
  push_cell_end(static_cast<uint32_t>(end));
}

void Rows::add_null() {
  push_cell_end(static_cast<uint32_t>(text_.size() - open_row_text_start_) | kNull);
}

void Rows::end_row() {
  const RowEntry e{open_row_text_start_, cell_count()};
  rows_.append(&e, sizeof e);
  open_row_text_start_ = text_.size();
}

Rows::Row Rows::operator[](size_t i) const {
  if (i >= size()) throw std::out_of_range("Rows: row index out of range");
  const RowEntry e = row_entry(i);
  const size_t begin = i == 0 ? 0 : row_entry(i - 1).cells_end;
  const char* text = text_.size() ? text_.data() + e.text_start : nullptr;
  return Row(*this, begin, e.cells_end, text);
}

bool Rows::Row::is_null(size_t k) const { return (rows_->cell_end(begin_ + k) & kNull) != 0; }

std::string_view Rows::Row::text(size_t k) const {
  const size_t j = begin_ + k;
  const uint32_t end = rows_->cell_end(j) & ~kNull;
  const uint32_t start = k == 0 ? 0 : rows_->cell_end(j - 1) & ~kNull;
  if (end == start) return {};
  return std::string_view(text_ + start, end - start);
}

std::optional<std::string_view> Rows::Row::operator[](size_t k) const {
  if (is_null(k)) return std::nullopt;
  return text(k);
}

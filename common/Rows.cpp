#include "common/Rows.h"

#include <cstring>
#include <stdexcept>

namespace {
uint64_t load(const MappedBuffer& b, size_t index) {
  uint64_t v;
  std::memcpy(&v, b.data() + index * sizeof(uint64_t), sizeof v);
  return v;
}
}  // namespace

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

uint64_t Rows::cell_end(size_t j) const { return load(cell_ends_, j); }
uint64_t Rows::row_end(size_t i) const { return load(row_ends_, i); }

size_t Rows::closed_cells() const { return size() == 0 ? 0 : row_end(size() - 1); }

void Rows::push_cell_end(uint64_t v) { cell_ends_.append(&v, sizeof v); }

void Rows::add_text(std::string_view s) {
  text_.append(s.data(), s.size());
  push_cell_end(text_.size());
}

void Rows::add_null() { push_cell_end(text_.size() | kNull); }

void Rows::end_row() {
  const uint64_t end = cell_count();
  row_ends_.append(&end, sizeof end);
}

Rows::Row Rows::operator[](size_t i) const {
  if (i >= size()) throw std::out_of_range("Rows: row index out of range");
  return Row(*this, i == 0 ? 0 : row_end(i - 1), row_end(i));
}

bool Rows::Row::is_null(size_t k) const { return (rows_->cell_end(begin_ + k) & kNull) != 0; }

std::string_view Rows::Row::text(size_t k) const {
  const size_t j = begin_ + k;
  const uint64_t end = rows_->cell_end(j) & ~kNull;
  const uint64_t start = j == 0 ? 0 : rows_->cell_end(j - 1) & ~kNull;
  return std::string_view(rows_->text_.data() + start, end - start);
}

std::optional<std::string_view> Rows::Row::operator[](size_t k) const {
  if (is_null(k)) return std::nullopt;
  return text(k);
}

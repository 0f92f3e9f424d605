#include "common/Rows.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {
[[noreturn]] void throw_too_wide() { throw std::length_error("uma linha do arquivo passa de 4294967295 células"); }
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

uint32_t Rows::word(size_t j) const {
  uint32_t v;
  std::memcpy(&v, cell_ends_.data() + j * sizeof v, sizeof v);
  return v;
}

Rows::RowEntry Rows::row_entry(size_t i) const {
  RowEntry e;
  std::memcpy(&e, rows_.data() + i * sizeof e, sizeof e);
  return e;
}

void Rows::push_word(uint32_t v) { cell_ends_.append(&v, sizeof v); }

void Rows::add_text(std::string_view s) {
  const uint64_t end = text_.size() + s.size() - open_row_text_start_;
  if (end >= kNull) throw std::length_error("uma linha do arquivo passa de 2 GiB de texto");
  text_.append(s.data(), s.size());
  if (open_sparse_) push_word(static_cast<uint32_t>(open_cells_));
  push_word(static_cast<uint32_t>(end));
  ++open_cells_;
}

void Rows::add_null() {
  if (!open_sparse_) push_word(static_cast<uint32_t>(text_.size() - open_row_text_start_) | kNull);
  ++open_cells_;
}

void Rows::add_nulls(size_t n) {
  if (!open_sparse_ && (n < kSparseRun || n < open_cells_)) {
    for (size_t k = 0; k < n; ++k) add_null();
    return;
  }
  if (n > std::numeric_limits<uint32_t>::max()) throw_too_wide();
  if (!open_sparse_) make_open_row_sparse();
  open_cells_ += n;  // end_row checks the sum
}

// Rewrites the open row's words: its width (filled in by end_row), then the pairs of its non-null cells.
void Rows::make_open_row_sparse() {
  std::vector<uint32_t> pairs;
  for (size_t k = 0; k < open_cells_; ++k) {
    const uint32_t v = word(open_row_begin_ + k);
    if (v & kNull) continue;
    pairs.push_back(static_cast<uint32_t>(k));
    pairs.push_back(v);
  }
  cell_ends_.shrink(open_row_begin_ * sizeof(uint32_t));
  push_word(0);
  if (!pairs.empty()) cell_ends_.append(pairs.data(), pairs.size() * sizeof(uint32_t));
  open_sparse_ = true;
}

void Rows::end_row() {
  uint64_t cells_end = word_count();
  if (open_sparse_) {
    if (open_cells_ > std::numeric_limits<uint32_t>::max()) throw_too_wide();
    const auto width = static_cast<uint32_t>(open_cells_);
    std::memcpy(cell_ends_.data() + open_row_begin_ * sizeof width, &width, sizeof width);
    cells_end |= kSparseRow;
  }
  const RowEntry e{open_row_text_start_, cells_end};
  rows_.append(&e, sizeof e);
  open_row_text_start_ = text_.size();
  open_row_begin_ = word_count();
  open_cells_ = 0;
  open_sparse_ = false;
}

Rows::Row Rows::operator[](size_t i) const {
  if (i >= size()) throw std::out_of_range("Rows: row index out of range");
  const RowEntry e = row_entry(i);
  const size_t begin = i == 0 ? 0 : row_entry(i - 1).cells_end & ~kSparseRow;
  const size_t end = e.cells_end & ~kSparseRow;
  const bool sparse = (e.cells_end & kSparseRow) != 0;
  const char* text = text_.size() ? text_.data() + e.text_start : nullptr;
  return Row(*this, begin, end, text, sparse, sparse ? word(begin) : end - begin);
}

std::ptrdiff_t Rows::Row::stored_index(size_t k) const {
  // Pairs start after the width word and are in ascending column order.
  size_t low = 0, high = (end_ - begin_ - 1) / 2;
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (rows_->word(begin_ + 1 + 2 * mid) < k) low = mid + 1;
    else high = mid;
  }
  if (low < (end_ - begin_ - 1) / 2 && rows_->word(begin_ + 1 + 2 * low) == k) return static_cast<std::ptrdiff_t>(low);
  return -1;
}

bool Rows::Row::is_null(size_t k) const {
  if (sparse_) return stored_index(k) < 0;
  return (rows_->word(begin_ + k) & kNull) != 0;
}

std::string_view Rows::Row::text(size_t k) const {
  uint32_t start, end;
  if (sparse_) {
    const std::ptrdiff_t at = stored_index(k);
    if (at < 0) return {};
    const size_t j = begin_ + 1 + 2 * static_cast<size_t>(at);
    end = rows_->word(j + 1);
    start = at == 0 ? 0 : rows_->word(j - 1);
  } else {
    const size_t j = begin_ + k;
    end = rows_->word(j) & ~kNull;
    start = k == 0 ? 0 : rows_->word(j - 1) & ~kNull;
  }
  if (end == start) return {};
  return std::string_view(text_ + start, end - start);
}

std::optional<std::string_view> Rows::Row::operator[](size_t k) const {
  if (is_null(k)) return std::nullopt;
  return text(k);
}

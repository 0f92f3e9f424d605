#pragma once
// The data rows of a file: each row an ordered list of cells, each cell a UTF-8 text or null.
// Owns one contiguous text arena, 4 bytes per cell (the end of its text within its row, with a null flag)
// and 16 bytes per row; a Row and the views it yields stay valid while the Rows lives and is not appended to.
// A long run of nulls (a short row padded to the headers' width, the gap before a far cell) is not stored:
// such a row keeps only its width and its non-null cells, 8 bytes each (column and end of text).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/MappedBuffer.h"

class Rows {
 public:
  class Row {
   public:
    size_t size() const { return width_; }
    // REQUIRES: k < size(), here and below.
    bool is_null(size_t k) const;
    // The text of cell k; empty for a null cell.
    std::string_view text(size_t k) const;
    std::optional<std::string_view> operator[](size_t k) const;

   private:
    friend class Rows;
    Row(const Rows& rows, size_t begin, size_t end, const char* text, bool sparse, size_t width)
        : rows_(&rows), begin_(begin), end_(end), text_(text), sparse_(sparse), width_(width) {}
    // For a sparse row: the position among its stored cells of cell k, or -1 when k is null.
    std::ptrdiff_t stored_index(size_t k) const;
    const Rows* rows_;
    size_t begin_;  // the row's words in cell_ends_
    size_t end_;
    const char* text_;
    bool sparse_;
    size_t width_;
  };

  Rows() = default;
  Rows(Rows&&) noexcept = default;
  Rows& operator=(Rows&&) noexcept = default;
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  // Builds rows from plain cells; for tests and small inputs.
  static Rows from_cells(const std::vector<std::vector<std::optional<std::string>>>& cells);

  size_t size() const { return rows_.size() / sizeof(RowEntry); }
  bool empty() const { return size() == 0; }
  Row operator[](size_t i) const;

  // Building: cells are added to the open row, which end_row closes. A row's text may hold up to 2 GiB,
  // and a row whose nulls are not stored up to 2^32 - 1 cells; beyond that std::length_error is thrown.
  void add_text(std::string_view s);
  void add_null();
  // Adds n null cells; a long run costs no memory per cell.
  void add_nulls(size_t n);
  void end_row();
  // Cells added to the open row so far.
  size_t open_row_size() const { return open_cells_; }

  // Bytes held by the arena and the two index arrays.
  size_t memory_bytes() const { return text_.size() + cell_ends_.size() + rows_.size(); }

 private:
  struct RowEntry {
    uint64_t text_start;  // where the row's text starts in the arena
    uint64_t cells_end;   // one past the row's last word in cell_ends_, with kSparseRow for a sparse row
  };
  // A dense row has one word per cell: the end of its text within the row, with kNull for a null cell.
  // A sparse row has its width, then a pair of words per non-null cell: its column and the end of its text.
  static constexpr uint32_t kNull = uint32_t{1} << 31;
  static constexpr uint64_t kSparseRow = uint64_t{1} << 63;
  // The shortest run of nulls worth a sparse row.
  static constexpr size_t kSparseRun = 16;
  size_t word_count() const { return cell_ends_.size() / sizeof(uint32_t); }
  uint32_t word(size_t j) const;
  RowEntry row_entry(size_t i) const;
  void push_word(uint32_t v);
  void make_open_row_sparse();

  MappedBuffer text_;
  MappedBuffer cell_ends_;
  MappedBuffer rows_;
  uint64_t open_row_text_start_ = 0;
  size_t open_row_begin_ = 0;  // the open row's first word in cell_ends_
  size_t open_cells_ = 0;
  bool open_sparse_ = false;
};

#pragma once
// The data rows of a file: each row an ordered list of cells, each cell a UTF-8 text or null.
// Owns one contiguous text arena and 8 bytes per cell (the end of its text, with a null flag) plus
// 8 bytes per row; a Row and the views it yields stay valid while the Rows lives and is not appended to.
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
    size_t size() const { return end_ - begin_; }
    bool is_null(size_t k) const;
    // The text of cell k; empty for a null cell.
    std::string_view text(size_t k) const;
    std::optional<std::string_view> operator[](size_t k) const;

   private:
    friend class Rows;
    Row(const Rows& rows, size_t begin, size_t end) : rows_(&rows), begin_(begin), end_(end) {}
    const Rows* rows_;
    size_t begin_;
    size_t end_;
  };

  Rows() = default;
  Rows(Rows&&) noexcept = default;
  Rows& operator=(Rows&&) noexcept = default;
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  // Builds rows from plain cells; for tests and small inputs.
  static Rows from_cells(const std::vector<std::vector<std::optional<std::string>>>& cells);

  size_t size() const { return row_ends_.size() / sizeof(uint64_t); }
  bool empty() const { return size() == 0; }
  Row operator[](size_t i) const;

  // Building: cells are added to the open row, which end_row closes.
  void add_text(std::string_view s);
  void add_null();
  void end_row();
  // Cells added to the open row so far.
  size_t open_row_size() const { return cell_count() - closed_cells(); }

  // Bytes held by the arena and the two index arrays.
  size_t memory_bytes() const { return text_.size() + cell_ends_.size() + row_ends_.size(); }

 private:
  static constexpr uint64_t kNull = uint64_t{1} << 63;
  size_t cell_count() const { return cell_ends_.size() / sizeof(uint64_t); }
  size_t closed_cells() const;
  uint64_t cell_end(size_t j) const;
  uint64_t row_end(size_t i) const;
  void push_cell_end(uint64_t v);

  MappedBuffer text_;
  MappedBuffer cell_ends_;
  MappedBuffer row_ends_;
};

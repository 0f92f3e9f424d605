#pragma once
// The data rows of a file: each row an ordered list of cells, each cell a UTF-8 text or null.
// Owns one contiguous text arena, 4 bytes per cell (the end of its text within its row, with a null flag)
// and 16 bytes per row; a Row and the views it yields stay valid while the Rows lives and is not appended to.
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
    Row(const Rows& rows, size_t begin, size_t end, const char* text) : rows_(&rows), begin_(begin), end_(end), text_(text) {}
    const Rows* rows_;
    size_t begin_;
    size_t end_;
    const char* text_;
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

  // Building: cells are added to the open row, which end_row closes. A row's text may hold up to 2 GiB;
  // add_text throws std::length_error beyond that.
  void add_text(std::string_view s);
  void add_null();
  void end_row();
  // Cells added to the open row so far.
  size_t open_row_size() const { return cell_count() - closed_cells(); }

  // Bytes held by the arena and the two index arrays.
  size_t memory_bytes() const { return text_.size() + cell_ends_.size() + rows_.size(); }

 private:
  struct RowEntry {
    uint64_t text_start;  // where the row's text starts in the arena
    uint64_t cells_end;   // one past the row's last cell in cell_ends_
  };
  static constexpr uint32_t kNull = uint32_t{1} << 31;
  size_t cell_count() const { return cell_ends_.size() / sizeof(uint32_t); }
  size_t closed_cells() const;
  uint32_t cell_end(size_t j) const;
  RowEntry row_entry(size_t i) const;
  void push_cell_end(uint32_t v);

  MappedBuffer text_;
  MappedBuffer cell_ends_;
  MappedBuffer rows_;
  uint64_t open_row_text_start_ = 0;
};

#pragma once
// The data rows of a file: each row an ordered list of cells, each cell a UTF-8 text or null.
// Owns one contiguous text arena, 4 bytes per cell (the end of its text within its row, with a null flag)
// and 1 to 5 bytes per row (its count of words, one byte up to 63), with 24 bytes per block of 32 rows (where
// the block starts); a Row and the views it yields stay valid while the Rows lives and is not appended to.
// A long run of nulls (a short row padded to the headers' width, the gap before a far cell) is not stored:
// such a row keeps only its width and its non-null cells, 8 bytes each (column and end of text). Nor are the
// nulls that end a row no wider than the rows' least width, and under a least width a row that runs on past
// it in a long run of nulls, added one at a time, turns into such a row: a line of empty fields costs its
// count of words.
// A text that many cells hold is kept once: a cell may name an entry of a shared TextPool (a workbook's
// shared strings, which the rows keep alive), and a long text equal to the last one added or to the cell
// above is kept once in a table of the rows' own; such a cell costs 4 bytes of arena beside its word.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/MappedBuffer.h"
#include "common/TextPool.h"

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
    // Where cell k's bytes lie in the row's text, and whether they name a text kept elsewhere.
    struct Span {
      uint32_t start, end;
      bool named;
    };
    std::optional<Span> span(size_t k) const;
    // The name that a named span holds.
    uint32_t name_at(const Span& span) const;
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

  size_t size() const { return row_count_; }
  bool empty() const { return size() == 0; }
  Row operator[](size_t i) const;

  // Every row is at least `width` cells wide: a row ended shorter reads as padded with nulls, which are not
  // stored. REQUIRES: no row and no cell added yet.
  void set_least_width(size_t width) { least_width_ = width; }

  // Building: cells are added to the open row, which end_row closes. A row's text may hold up to 2 GiB,
  // and a row whose nulls are not stored up to 2^32 - 1 cells; beyond that std::length_error is thrown.
  void add_text(std::string_view s);
  // Adds source's bytes [begin, begin + size) as a cell, copying them in steps and giving each step's pages
  // of source back as it goes, so a text of a gigabyte never stands in memory twice. Leaves source empty.
  void add_text_from(MappedBuffer& source, size_t begin, size_t size);
  // A cell whose text arrives in parts, for a reader that meets a field longer than it holds: each part is
  // appended to the arena as it comes, so the text stands in memory once and a row passing 2 GiB is refused
  // at the part that passes it. end_text_parts closes the cell with the first `keep` bytes of its parts (a
  // reader's trimming). No other cell is added while parts are open.
  void add_text_part(std::string_view part);
  // The text of the parts added since the cell opened.
  std::string_view text_parts() const;
  // REQUIRES: keep <= text_parts().size().
  void end_text_parts(size_t keep);
  void add_null();
  // Adds n null cells; a long run costs no memory per cell.
  void add_nulls(size_t n);
  void end_row();
  // The shared texts that add_shared names; the rows keep them alive. REQUIRES: no cell names them yet.
  void use_shared_texts(std::shared_ptr<const TextPool> texts);
  // Adds a cell holding entry `index` of the shared texts without copying it.
  // REQUIRES: index < the shared texts' size(). Throws std::length_error past 2^31 - 1.
  void add_shared(size_t index);
  // Removes the open row's last cell, for a reader that meets a cell written again. REQUIRES: open_row_size() > 0.
  void drop_last_cell();
  // Removes every cell of the open row.
  void drop_open_row();
  // Cells added to the open row so far.
  size_t open_row_size() const { return open_cells_; }

  // Bytes held by the arena and the two index arrays.
  size_t memory_bytes() const {
    return text_.size() + cell_ends_.size() + row_words_.size() + blocks_.size() + repeated_.memory_bytes() +
           (shared_ ? shared_->memory_bytes() : 0);
  }

 private:
  // Where a block of kBlockRows rows starts: its first word in cell_ends_ and its text in the arena. A row
  // within a block starts where the rows before it in the block end; a row's text ends with its last word.
  struct Block {
    uint64_t first_word;
    uint64_t text_start;
    uint64_t count_byte;  // where its first row's count lies in row_words_
  };
  static constexpr size_t kBlockRows = 32;
  // A dense row has one word per cell: the end of its text within the row, with kNull for a null cell.
  // A sparse row has its width, then a pair of words per non-null cell: its column and the end of its text.
  static constexpr uint32_t kNull = uint32_t{1} << 31;
  // A row's count of words, with kSparseRow for a sparse row; row_words_ holds it as a variable-length number
  // of 7 bits a byte, the count shifted left once and the sparse flag in its lowest bit.
  static constexpr uint32_t kSparseRow = uint32_t{1} << 31;
  // The shortest run of nulls worth a sparse row.
  static constexpr size_t kSparseRun = 16;
  // A cell naming a text kept elsewhere: its word has kNull set over a span of kNameBytes, which hold the
  // name: an index into shared_, or with kRepeatedName an index into repeated_. A null cell's span is empty.
  static constexpr size_t kNameBytes = sizeof(uint32_t);
  static constexpr uint32_t kRepeatedName = uint32_t{1} << 31;
  // The shortest text worth looking for as a repeat.
  static constexpr size_t kRepeatWorthy = 16;
  // The last text added, a candidate for the next repeat: its name, or where it lies in the arena.
  struct LastText {
    std::optional<uint32_t> name;
    uint64_t start = 0;
    uint64_t size = 0;
  };
  std::string_view named_text(uint32_t name) const;
  std::optional<uint32_t> repeat_of(std::string_view s);
  void add_named(uint32_t name);
  void add_owned(std::string_view s);
  size_t word_count() const { return cell_ends_.size() / sizeof(uint32_t); }
  uint32_t word(size_t j) const;
  // The count of words that starts at row_words_ byte `at`, which it advances past it.
  uint32_t read_row_words(size_t& at) const;
  void append_row_words(uint32_t count);
  Block block(size_t b) const;
  // The size of the text of the row whose `count` words start at cell_ends_ word `begin`.
  uint32_t row_text_size(size_t begin, uint32_t count) const;
  Row make_row(size_t begin, uint32_t count, uint64_t text_start) const;
  void push_word(uint32_t v);
  // Whether word j of the open row (dense) is a null cell's.
  bool is_null_word(size_t j) const;
  void make_open_row_sparse();

  MappedBuffer text_;
  MappedBuffer cell_ends_;
  MappedBuffer row_words_;
  MappedBuffer blocks_;
  // The last row ended, for the look at the cell above a repeat.
  uint64_t last_row_begin_ = 0;
  uint64_t last_row_text_start_ = 0;
  uint32_t last_row_count_ = 0;
  size_t row_count_ = 0;
  size_t least_width_ = 0;
  std::shared_ptr<const TextPool> shared_;
  TextPool repeated_;
  LastText last_text_;
  uint64_t open_row_text_start_ = 0;
  // Where the text of a cell added in parts starts in the arena, while one is open.
  std::optional<uint64_t> parts_start_;
  size_t open_row_begin_ = 0;  // the open row's first word in cell_ends_
  size_t open_cells_ = 0;
  bool open_sparse_ = false;
};

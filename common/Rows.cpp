/*
 * Stores rows cell by cell into an open row, which end_row closes. end_row writes the row's count
 * of words as a variable-length number into row_words_, and every kBlockRows rows it records a
 * Block. operator[] jumps to the row's block and walks the counts after it to find the row's words
 * and text. add_text looks for a repeat before it copies a text, and long runs of nulls turn the
 * open row sparse.
 */
#include "common/Rows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {
[[noreturn]] void throw_too_wide() { throw std::length_error("uma linha do arquivo passa de 4294967295 células"); }
[[noreturn]] void throw_too_long() { throw std::length_error("uma linha do arquivo passa de 2 GiB de texto"); }
[[noreturn]] void throw_too_many_texts() {
  throw std::length_error("o arquivo tem mais de 2147483647 textos compartilhados");
}
}  // namespace

Rows Rows::from_cells(const std::vector<std::vector<std::optional<std::string>>>& cells) {
  Rows rows;
  for (const auto& row : cells) {
    for (const auto& cell : row) {
      if (cell)
        rows.add_text(*cell);
      else
        rows.add_null();
    }
    rows.end_row();
  }
  return rows;
}

// memcpy reads the word without treating the char buffer as uint32_t storage.
uint32_t Rows::word(size_t j) const {
  uint32_t v;
  std::memcpy(&v, cell_ends_.data() + j * sizeof v, sizeof v);
  return v;
}

// Decodes 7 bits per byte, low bits first, and a set high bit means more bytes follow. Example:
// bytes 0x80 0x01 give v = 128, which is a dense row of 64 words; v = 7 is a sparse row of 3
// words.
uint32_t Rows::read_row_words(size_t& at) const {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(row_words_.data()[at++]);
    v |= uint64_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) break;
  }
  return static_cast<uint32_t>(v >> 1) | ((v & 1) ? kSparseRow : 0);
}

void Rows::append_row_words(uint32_t count) {
  // The count has at most 31 bits, so v needs at most 32 bits and is written in at most 5 bytes.
  uint64_t v = uint64_t{count & ~kSparseRow} << 1 | ((count & kSparseRow) ? 1 : 0);
  unsigned char bytes[10];
  size_t n = 0;
  do {
    bytes[n] = static_cast<unsigned char>(v & 0x7F);
    v >>= 7;
    if (v) bytes[n] |= 0x80;
    ++n;
  } while (v);
  row_words_.append(bytes, n);
}

Rows::Block Rows::block(size_t b) const {
  Block v;
  std::memcpy(&v, blocks_.data() + b * sizeof v, sizeof v);
  return v;
}

uint32_t Rows::row_text_size(size_t begin, uint32_t count) const {
  const uint32_t words = count & ~kSparseRow;
  const bool sparse = (count & kSparseRow) != 0;
  if (words == 0 || (sparse && words == 1)) return 0;  // no cells, or a sparse row's width alone
  // Text ends are relative to the row's start, so the last word's end is the size of the row's
  // text.
  return word(begin + words - 1) & ~kNull;
}

Rows::Row Rows::make_row(size_t begin, uint32_t count, uint64_t text_start) const {
  const uint32_t words = count & ~kSparseRow;
  const bool sparse = (count & kSparseRow) != 0;
  const char* text = text_.size() ? text_.data() + text_start : nullptr;
  // A dense row's trailing nulls up to the least width were trimmed, so its width is the larger of
  // the two. A sparse row keeps its width in its first word.
  return Row(*this, begin, begin + words, text, sparse, sparse ? word(begin) : std::max<size_t>(words, least_width_));
}

bool Rows::is_null_word(size_t j) const {
  const uint32_t v = word(j);
  const uint32_t start = j > open_row_begin_ ? word(j - 1) & ~kNull : 0;
  // A named cell is also flagged, but its span covers kNameBytes. Only a flagged word with an
  // empty span is a null.
  return (v & kNull) && (v & ~kNull) == start;
}

void Rows::push_word(uint32_t v) { cell_ends_.append(&v, sizeof v); }

void Rows::add_text(std::string_view s) {
  // A text shorter than kRepeatWorthy is always copied into the arena.
  if (s.size() >= kRepeatWorthy) {
    if (const std::optional<uint32_t> name = repeat_of(s)) {
      add_named(*name);
      return;
    }
  }
  add_owned(s);
}

void Rows::add_owned(std::string_view s) {
  const uint64_t start = text_.size();
  const uint64_t end = start + s.size() - open_row_text_start_;
  // The end must stay below bit 31, which flags a null or named cell.
  if (end >= kNull) throw_too_long();
  text_.append(s.data(), s.size());
  // A sparse row stores the column before each end.
  if (open_sparse_) push_word(static_cast<uint32_t>(open_cells_));
  push_word(static_cast<uint32_t>(end));
  ++open_cells_;
  last_text_ = {std::nullopt, start, s.size()};
}

void Rows::add_text_from(MappedBuffer& source, size_t begin, size_t size) {
  const uint64_t start = text_.size();
  const uint64_t end = start + size - open_row_text_start_;
  if (end >= kNull) throw_too_long();
  text_.append_moving(source, begin, size);
  if (open_sparse_) push_word(static_cast<uint32_t>(open_cells_));
  push_word(static_cast<uint32_t>(end));
  ++open_cells_;
  last_text_ = {std::nullopt, start, size};
}

void Rows::add_text_part(std::string_view part) {
  // Only the first part records where the cell's text starts.
  if (!parts_start_) parts_start_ = text_.size();
  if (text_.size() + part.size() - open_row_text_start_ >= kNull) throw_too_long();
  text_.append(part.data(), part.size());
}

std::string_view Rows::text_parts() const {
  if (!parts_start_) return {};
  return std::string_view(text_.data() + *parts_start_, text_.size() - *parts_start_);
}

void Rows::end_text_parts(size_t keep) {
  // With no part added, start is the arena's end, so the cell is an empty text and not a null.
  const uint64_t start = parts_start_.value_or(text_.size());
  parts_start_.reset();
  text_.shrink(start + keep);
  if (open_sparse_) push_word(static_cast<uint32_t>(open_cells_));
  push_word(static_cast<uint32_t>(text_.size() - open_row_text_start_));
  ++open_cells_;
  last_text_ = {std::nullopt, start, keep};
}

void Rows::add_named(uint32_t name) {
  const uint64_t end = text_.size() + kNameBytes - open_row_text_start_;
  if (end >= kNull) throw_too_long();
  text_.append(&name, kNameBytes);
  if (open_sparse_) push_word(static_cast<uint32_t>(open_cells_));
  // The flag over a span of 4 name bytes marks the cell as named. The span is not empty, so it
  // never reads as a null.
  push_word(static_cast<uint32_t>(end) | kNull);
  ++open_cells_;
  last_text_ = {name, 0, 0};
}

void Rows::use_shared_texts(std::shared_ptr<const TextPool> texts) { shared_ = std::move(texts); }

void Rows::add_shared(size_t index) {
  // The high bit is kept for kRepeatedName, so a shared index must stay below it.
  if (index >= kRepeatedName) throw_too_many_texts();
  add_named(static_cast<uint32_t>(index));
}

std::string_view Rows::named_text(uint32_t name) const {
  // The high bit chooses between the rows' own table and the shared pool.
  if (name & kRepeatedName) return repeated_[name & ~kRepeatedName];
  return (*shared_)[name];
}

// The name under which s is kept once: the last text added or the cell above it in the previous row, when
// either holds s. The first repeat of a text the arena holds copies it into repeated_ once.
std::optional<uint32_t> Rows::repeat_of(std::string_view s) {
  auto kept_once = [&]() -> uint32_t {
    const size_t index = repeated_.add(s);
    if (index >= kRepeatedName) throw_too_many_texts();
    return static_cast<uint32_t>(index) | kRepeatedName;
  };
  if (last_text_.name) {
    if (named_text(*last_text_.name) == s) return last_text_.name;
  } else if (last_text_.size == s.size() && std::memcmp(text_.data() + last_text_.start, s.data(), s.size()) == 0) {
    return kept_once();
  }
  // With no ended row, there is no cell above to compare.
  if (empty()) return std::nullopt;
  const Row above = make_row(last_row_begin_, last_row_count_, last_row_text_start_);
  // A cell above that lies beyond the previous row's width, or is null, cannot be a repeat.
  if (open_cells_ >= above.size()) return std::nullopt;
  const std::optional<Row::Span> span = above.span(open_cells_);
  if (!span) return std::nullopt;
  if (span->named) {
    const uint32_t name = above.name_at(*span);
    if (named_text(name) == s) return name;
  } else if (span->end - span->start == s.size() && std::memcmp(above.text_ + span->start, s.data(), s.size()) == 0) {
    return kept_once();
  }
  return std::nullopt;
}

void Rows::add_null() {
  if (open_sparse_) {
    ++open_cells_;
    return;
  }
  // In a dense row, a null's end equals the previous end, which gives it an empty span.
  push_word(static_cast<uint32_t>(text_.size() - open_row_text_start_) | kNull);
  ++open_cells_;
  // A reader's row that runs on past the least width in nulls, one added at a time (a line of empty fields
  // wider than the headers), turns sparse at its first long run there.
  if (least_width_ == 0 || open_cells_ <= least_width_ || open_cells_ < kSparseRun) return;
  for (size_t j = word_count() - kSparseRun; j < word_count(); ++j)
    if (!is_null_word(j)) return;
  make_open_row_sparse();
}

void Rows::add_nulls(size_t n) {
  // Short runs, or runs shorter than the cells already in the row, are added one at a time.
  // Example: 2 cells and then add_nulls(100) turns the row sparse, and open_cells_ becomes 102.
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
  uint32_t start = 0;
  for (size_t k = 0; k < word_count() - open_row_begin_; ++k) {
    const uint32_t v = word(open_row_begin_ + k);
    // start tracks the previous end, because a null is told apart only by its empty span. Ends
    // stay relative to the row, so the arena is untouched.
    const bool null = (v & kNull) && (v & ~kNull) == start;
    start = v & ~kNull;
    if (null) continue;
    pairs.push_back(static_cast<uint32_t>(k));
    pairs.push_back(v);
  }
  cell_ends_.shrink(open_row_begin_ * sizeof(uint32_t));
  // This placeholder is where end_row writes the width.
  push_word(0);
  if (!pairs.empty()) cell_ends_.append(pairs.data(), pairs.size() * sizeof(uint32_t));
  open_sparse_ = true;
}

void Rows::drop_last_cell() {
  const size_t last = open_cells_ - 1;
  size_t words = word_count() - open_row_begin_;
  if (open_sparse_) {
    // The last cell was stored only if the last pair's column is that cell's index.
    const bool stored = words > 1 && word(word_count() - 2) == last;
    --open_cells_;
    if (!stored) return;  // a null of a run
    words -= 2;
    cell_ends_.shrink((open_row_begin_ + words) * sizeof(uint32_t));
    // The arena is cut back to the end of the pair before it, or to the row's start when only the
    // width word remains.
    text_.shrink(open_row_text_start_ + (words > 1 ? word(open_row_begin_ + words - 1) & ~kNull : 0));
  } else {
    --open_cells_;
    --words;
    cell_ends_.shrink((open_row_begin_ + words) * sizeof(uint32_t));
    text_.shrink(open_row_text_start_ + (words > 0 ? word(open_row_begin_ + words - 1) & ~kNull : 0));
  }
  // The dropped text may have been the repeat candidate, and its bytes may be gone.
  last_text_ = {};
}

// Only the open row is reset. Ended rows, row_count_ and blocks_ stay.
void Rows::drop_open_row() {
  parts_start_.reset();
  text_.shrink(open_row_text_start_);
  cell_ends_.shrink(open_row_begin_ * sizeof(uint32_t));
  open_cells_ = 0;
  open_sparse_ = false;
  last_text_ = {};
}

void Rows::end_row() {
  size_t words = word_count() - open_row_begin_;
  // Example: with a least width of 5, a row of "a", null, null keeps one word and still reads as 5
  // cells wide. A dense row wider than the least width keeps its trailing nulls, because its width
  // is its word count.
  if (!open_sparse_ && open_cells_ <= least_width_) {
    // The nulls that end the row read as the padding to the least width.
    while (words > 0 && is_null_word(open_row_begin_ + words - 1)) --words;
    cell_ends_.shrink((open_row_begin_ + words) * sizeof(uint32_t));
  }
  if (words >= kSparseRow) throw std::length_error("uma linha do arquivo passa de 2147483647 células guardadas");
  uint32_t count = static_cast<uint32_t>(words);
  if (open_sparse_) {
    open_cells_ = std::max(open_cells_, least_width_);
    if (open_cells_ > std::numeric_limits<uint32_t>::max()) throw_too_wide();
    const auto width = static_cast<uint32_t>(open_cells_);
    // The width goes into the placeholder word that make_open_row_sparse pushed.
    std::memcpy(cell_ends_.data() + open_row_begin_ * sizeof width, &width, sizeof width);
    count |= kSparseRow;
  }
  // size() has not counted this row yet, so rows 0, 32, 64 and so on each start a block.
  if (size() % kBlockRows == 0) {
    const Block b{open_row_begin_, open_row_text_start_, row_words_.size()};
    blocks_.append(&b, sizeof b);
  }
  append_row_words(count);
  ++row_count_;
  // The closed row is kept for repeat_of's look at the cell above.
  last_row_begin_ = open_row_begin_;
  last_row_text_start_ = open_row_text_start_;
  last_row_count_ = count;
  open_row_text_start_ = text_.size();
  open_row_begin_ = word_count();
  open_cells_ = 0;
  open_sparse_ = false;
}

Rows::Row Rows::operator[](size_t i) const {
  if (i >= size()) throw std::out_of_range("Rows: row index out of range");
  const Block b = block(i / kBlockRows);
  uint64_t begin = b.first_word;
  uint64_t text_start = b.text_start;
  size_t at = b.count_byte;
  // Example: row 70 starts at block 2, which is row 64, and adds the text sizes and words of rows
  // 64 to 69.
  for (size_t r = i / kBlockRows * kBlockRows; r < i; ++r) {
    const uint32_t count = read_row_words(at);
    text_start += row_text_size(begin, count);
    begin += count & ~kSparseRow;
  }
  return make_row(begin, read_row_words(at), text_start);
}

std::ptrdiff_t Rows::Row::stored_index(size_t k) const {
  // Pairs start after the width word and are in ascending column order.
  size_t low = 0, high = (end_ - begin_ - 1) / 2;
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (rows_->word(begin_ + 1 + 2 * mid) < k)
      low = mid + 1;
    else
      high = mid;
  }
  if (low < (end_ - begin_ - 1) / 2 && rows_->word(begin_ + 1 + 2 * low) == k) return static_cast<std::ptrdiff_t>(low);
  return -1;
}

std::optional<Rows::Row::Span> Rows::Row::span(size_t k) const {
  uint32_t start, end;
  if (sparse_) {
    const std::ptrdiff_t at = stored_index(k);
    if (at < 0) return std::nullopt;
    const size_t j = begin_ + 1 + 2 * static_cast<size_t>(at);
    end = rows_->word(j + 1);
    // A cell's text starts at the previous pair's end, which is the word just before this column
    // word, or at 0 for the first pair.
    start = at == 0 ? 0 : rows_->word(j - 1) & ~kNull;
  } else {
    if (k >= end_ - begin_) return std::nullopt;  // padding to the least width
    const size_t j = begin_ + k;
    end = rows_->word(j);
    start = k == 0 ? 0 : rows_->word(j - 1) & ~kNull;
  }
  const bool flagged = (end & kNull) != 0;
  end &= ~kNull;
  // A flagged empty span is a null. A flagged span that is not empty names a text.
  if (flagged && end == start) return std::nullopt;
  return Span{start, end, flagged};
}

uint32_t Rows::Row::name_at(const Span& span) const {
  uint32_t name;
  // The name may lie at any byte offset in the arena, so memcpy reads it.
  std::memcpy(&name, text_ + span.start, sizeof name);
  return name;
}

bool Rows::Row::is_null(size_t k) const { return !span(k); }

std::string_view Rows::Row::text(size_t k) const {
  const std::optional<Span> s = span(k);
  if (!s || s->end == s->start) return {};
  // Named cells read from the shared pool or from the repeats table, and never from the row's own
  // bytes.
  if (s->named) return rows_->named_text(name_at(*s));
  return std::string_view(text_ + s->start, s->end - s->start);
}

std::optional<std::string_view> Rows::Row::operator[](size_t k) const {
  if (is_null(k)) return std::nullopt;
  return text(k);
}

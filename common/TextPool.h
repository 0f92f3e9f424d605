#pragma once
// A numbered list of UTF-8 texts kept end to end in one arena, for texts that many cells name (a workbook's
// shared strings, a value repeated down a column). Owns the arena and 4 bytes per entry (where the entry
// ends within its block of entries), so a hundred million empty entries cost 400 MB, not a string each.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/MappedBuffer.h"

class TextPool {
 public:
  size_t size() const { return count_; }
  // REQUIRES: index < size()
  std::string_view operator[](size_t index) const;
  // Adds the next entry and returns its index. Throws std::length_error when the texts of one block of
  // entries pass 4 GiB.
  size_t add(std::string_view text);
  // The same for source's bytes [begin, begin + size), moved as MappedBuffer::append_moving does.
  size_t add_from(MappedBuffer& source, size_t begin, size_t size);

  // Bytes held by the arena and the index.
  size_t memory_bytes() const { return text_.size() + ends_.size() + block_starts_.size() * sizeof(uint64_t); }

 private:
  static constexpr size_t kBlock = 4096;
  uint32_t end_of(size_t index) const;
  // Checks that an entry of `size` bytes fits its block; then end_entry records where it ends.
  void start_entry(size_t size);
  size_t end_entry();

  MappedBuffer text_;
  MappedBuffer ends_;                   // per entry: its end, counted from the start of its block's text
  std::vector<uint64_t> block_starts_;  // per block of kBlock entries: where its text starts in text_
  size_t count_ = 0;
};

/*
 * Keeps the entries end to end in text_ and stores only a 4-byte end offset for each one, counted
 * from the start of its block of kBlock entries. A lookup gets the entry's start from the previous
 * entry's end, or 0 at a block's first entry, and adds the block's start. Both add paths call
 * start_entry, append the bytes, then call end_entry, in that order.
 */
#include "common/TextPool.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

uint32_t TextPool::end_of(size_t index) const {
  uint32_t end;
  // memcpy reads the offset from ends_ whatever its alignment.
  std::memcpy(&end, ends_.data() + index * sizeof end, sizeof end);
  return end;
}

std::string_view TextPool::operator[](size_t index) const {
  // For example, index 4097 starts at end_of(4096), while index 4096 starts at 0 because it opens
  // a new block.
  const size_t begin = index % kBlock == 0 ? 0 : end_of(index - 1);
  const size_t end = end_of(index);
  if (begin == end) return {};
  return std::string_view(text_.data() + block_starts_[index / kBlock] + begin, end - begin);
}

size_t TextPool::add(std::string_view text) {
  start_entry(text.size());
  text_.append(text.data(), text.size());
  return end_entry();
}

size_t TextPool::add_from(MappedBuffer& source, size_t begin, size_t size) {
  start_entry(size);
  text_.append_moving(source, begin, size);
  return end_entry();
}

void TextPool::start_entry(size_t size) {
  // The first entry of each block records where that block's text begins.
  if (count_ % kBlock == 0) block_starts_.push_back(text_.size());
  // The offsets are stored as uint32_t, so a block's text must stay within that range.
  if (text_.size() + size - block_starts_.back() > std::numeric_limits<uint32_t>::max())
    throw std::length_error("os textos compartilhados passam de 4 GiB em " + std::to_string(kBlock) +
                            " textos seguidos");
}

size_t TextPool::end_entry() {
  const auto end32 = static_cast<uint32_t>(text_.size() - block_starts_.back());
  ends_.append(&end32, sizeof end32);
  return count_++;
}
